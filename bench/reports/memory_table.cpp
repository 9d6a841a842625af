/*
 * Formats measured GPU memory as a table with one row per profile, and sends the same table to the
 * terminal and to a file. The caller supplies the byte counts; nothing is measured here.
 */
#include "bench/reports/memory_table.h"

#include <sys/stat.h>

#include "bench/timing/memory.h"

void PrintMemoryTable(std::FILE* out, const std::vector<const Profile*>& profiles,
                      const std::vector<std::vector<double>>& bytes) {
    std::fprintf(out, "\nGPU memory of one instance (textures, renderbuffers and buffers it made, MiB):\n");
    std::fprintf(out, "  %-8s", "profile");
    for (Size size : memory::kSizes)
        for (const char* depth : {"8-bit", "float"})
            std::fprintf(out, " %5dx%-4d %-5s", size.width, size.height, depth);
    std::fprintf(out, "\n");
    // bytes needs a row for each profile, in the same order, with its values ordered as the
    // headings are: by size, 8-bit before float.
    for (size_t p = 0; p < profiles.size(); ++p) {
        std::fprintf(out, "  %-8s", profiles[p]->name);
        for (double b : bytes[p]) {
            // A negative count marks a measurement that failed; zero is printed as a real figure.
            if (b < 0.0)
                std::fprintf(out, " %17s", "failed");
            else
                std::fprintf(out, " %17.1f", b / 1048576.0);
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "  float: the host's input texture and framebuffer are RGBA16F; bytes by the bits each texel's\n"
                      "  format stores, after the frames that made every target of the profile\n");
}

void ReportMemory(const std::string& outDir, const std::vector<const Profile*>& profiles,
                  const std::vector<std::vector<double>>& bytes) {
    PrintMemoryTable(stdout, profiles, bytes);
    // Each mkdir makes one level, so the parent comes first. Their results are ignored because the
    // directories may already exist.
    mkdir("out", 0755);
    mkdir(outDir.c_str(), 0755);
    if (std::FILE* file = std::fopen((outDir + "/memory.txt").c_str(), "w")) {
        PrintMemoryTable(file, profiles, bytes);
        std::fclose(file);
    }
}
