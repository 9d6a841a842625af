#include "host/render/output_guard.h"

#include <map>

#include "host/media/frame_io.h"
#include "host/media/video_io.h"
#include "host/render/exit_status.h"
#include "host/system/files.h"

bool SameFile(const std::string& a, const std::string& b) {
    FileId first, second;
    return IdentifyFile(a, &first) == FileLookup::kFound && IdentifyFile(b, &second) == FileLookup::kFound &&
           first == second;
}

bool CheckOutputPlace(const std::string& output, int* status, std::string* error) {
#if defined(_WIN32)
    const char* const kSeparators = "/\\";
#else
    const char* const kSeparators = "/";
#endif
    const size_t cut = output.find_last_of(kSeparators);
    if (KindOfPath(output) == PathKind::kFolder || cut == output.size() - 1) {
        *status = kExitUsage;
        *error = output + " is a folder: give a file name in it, such as " + output +
                 (cut == output.size() - 1 ? "" : "/") + "out.png";
        return false;
    }
    // "/x.png" is in the root, which exists; "C:x.png" is in the drive's current folder.
    if (cut == std::string::npos || cut == 0)
        return true;
    const std::string folder = output.substr(0, cut);
    const PathKind kind = KindOfPath(folder);
    if (kind == PathKind::kFolder || (folder.size() == 2 && folder[1] == ':'))
        return true;
    *status = kExitFailed;
    *error = "cannot write " + output + ": " +
             (kind == PathKind::kMissing ? "the folder " + folder + " does not exist (fxhost makes no folders)"
                                         : folder + " is a file, not a folder");
    return false;
}

bool CheckOutputFree(const std::string& output, int64_t count, const std::vector<std::string>& inputs,
                     Overwrite overwrite, bool* existed, int* status, std::string* error) {
    // The files the output writes: its own name, or frames 1..count of a sequence (named one at a time: a long
    // sequence is millions of names). Each is compared with every file of every input: in another spelling a
    // pattern can name an input's frames at other numbers (f1%d.png's frame 1 is f%d.png's frame 11).
    const bool sequence = IsSequencePattern(output);
    const int64_t files = sequence ? count : 1;
    std::map<FileId, std::string> sources;
    bool unknownSource = false;
    IdentifyInputs(inputs, &sources, &unknownSource);
    *existed = false;
    int64_t present = 0;
    std::string first;
    for (int64_t k = 1; k <= files; ++k) {
        const std::string file = sequence ? SequenceFrameName(output, k) : output;
        FileId id;
        const FileLookup found = IdentifyFile(file, &id);
        if (found == FileLookup::kMissing)
            continue;
        // Where it cannot be told, the output is taken for an input: overwriting a source loses it for good.
        if (found == FileLookup::kUnknown || unknownSource) {
            *status = kExitFailed;
            *error = "cannot tell whether " + file + " is one of the inputs; choose another output";
            return false;
        }
        const auto source = sources.find(id);
        if (source != sources.end()) {
            *status = kExitUsage;
            *error = output + " is the input " + source->second + ": the render would overwrite its own source; "
                     "choose another output";
            return false;
        }
        if (present++ == 0)
            first = file;
    }
    *existed = present > 0;
    if (present == 0 || overwrite == Overwrite::kYes)
        return true;
    *status = kExitFailed;
    if (present == 1) {
        *error = (first == output ? output : first + " of " + output) + " exists; " +
                 (overwrite == Overwrite::kNever ? "-n keeps it" : "-y replaces it");
    } else {
        *error = first + " and " + std::to_string(present - 1) + " more frame" + (present > 2 ? "s" : "") + " of " +
                 output + " exist; " + (overwrite == Overwrite::kNever ? "-n keeps them" : "-y replaces them");
    }
    return false;
}
