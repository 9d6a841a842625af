"""The version resource of a Windows module (PE32+), read in plain Python: what Windows shows under Details.

    from pe_version import read_version      # with tests/scripts/lib on sys.path or PYTHONPATH
    fixed, strings = read_version(path)

fixed holds the binary file and product versions as 4-tuples ({"file": (1, 0, 0, 0), "product": ...}); strings the
StringFileInfo values by key ("FileVersion", "ProductName", ...). A module without a version resource raises
ValueError.
"""
import struct

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


def _sections(data):
    """[(virtual address, virtual size, raw offset)] and the data directory of the resource table."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE module")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        raise ValueError("not a 64-bit (PE32+) module")
    # PE32+: the data directories start 112 bytes into the optional header; the resource table is the third.
    resource_rva, resource_size = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
    table = optional + optional_size
    sections = []
    for i in range(count):
        size, address, _, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        sections.append((address, size, raw))
    return sections, resource_rva, resource_size


def _offset(sections, rva):
    for address, size, raw in sections:
        if address <= rva < address + size:
            return raw + rva - address
    raise ValueError(f"RVA {rva:#x} lies in no section")


def _first_entry(data, base, directory, want_id=None):
    """The offset field of the directory's entry with id want_id (or of its first entry)."""
    named, ids = struct.unpack_from("<HH", data, base + directory + 12)
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
        if want_id is None or (not name & 0x80000000 and name == want_id):
            return target
    raise ValueError("no version resource" if want_id == RT_VERSION else "empty resource directory")


def _version_block(data):
    sections, rva, size = _sections(data)
    if size == 0:
        raise ValueError("no resource table")
    base = _offset(sections, rva)
    # Type, then name, then language; the last points at a data entry (RVA and size of the bytes).
    target = _first_entry(data, base, 0, RT_VERSION)
    for _ in range(2):
        if not target & 0x80000000:
            raise ValueError("a resource directory level is missing")
        target = _first_entry(data, base, target & 0x7FFFFFFF)
    data_rva, data_size = struct.unpack_from("<II", data, base + target)
    start = _offset(sections, data_rva)
    return data[start:start + data_size]


def _node(block, at):
    """One node of the version tree: (key, value bytes, value is text, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", block, at)
    end = at + length
    key_end = at + 6
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[at + 6:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = block[pos:pos + value_bytes]
    pos = (pos + value_bytes + 3) & ~3
    children = []
    while pos < end:
        child = _node(block, pos)
        children.append(child)
        pos = (child[4] + 3) & ~3
    return key, value, kind == 1, children, end


def read_version(path):
    data = open(path, "rb").read()
    block = _version_block(data)
    key, value, _, children, _ = _node(block, 0)
    if key != "VS_VERSION_INFO" or len(value) < 52:
        raise ValueError("the version resource has no fixed file information")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", value, 0)
    if signature != FIXED_SIGNATURE:
        raise ValueError("bad fixed file information signature")
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    fixed = {"file": split(file_ms, file_ls), "product": split(product_ms, product_ls)}
    strings = {}
    for child_key, _, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, _, entries, _ in tables:
            for name, text, _, _, _ in entries:
                strings[name] = text.decode("utf-16-le").rstrip("\0")
    return fixed, strings
