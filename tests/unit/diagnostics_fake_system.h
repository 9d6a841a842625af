#pragma once
// The diagnostics' view of the system, replaced for a test: a clock the test sets, an environment of its
// own, a documents folder it chooses, and a scratch folder on disk for markers and logs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/perf_folders.h"
#include "diagnostics/platform.h"

class FakeSystem {
public:
    FakeSystem() {
        current = this;
        std::string pattern = (std::filesystem::temp_directory_path() / "orvfx-diag-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "no scratch folder";
        scratch = pattern;
        const PerfSeams seams{&Now, &Getenv, &Documents};
        SetPerfSeamsForTest(&seams);
        ResetPerfFolderCandidatesForTest();
    }
    ~FakeSystem() {
        SetPerfSeamsForTest(nullptr);
        ResetPerfFolderCandidatesForTest();
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
        current = nullptr;
    }
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    double now = 0.0;
    double step = 0.0;   // added to now after each reading, for a clock that runs inside a frame
    std::map<std::string, std::string> environment;
    std::string documents;
    int documentsLookups = 0;
    std::string scratch;   // no trailing separator

    // A folder under the scratch folder, made on disk, with its trailing separator.
    std::string MakeFolder(const std::string& relative) const {
        std::filesystem::create_directories(scratch + "/" + relative);
        return scratch + "/" + relative + "/";
    }
    static void Touch(const std::string& path) { std::ofstream(path) << ""; }
    static void Remove(const std::string& path) { std::filesystem::remove(path); }

    static std::vector<std::string> Lines(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream split(text);
        for (std::string line; std::getline(split, line);)
            lines.push_back(line);
        if (!text.empty()) {
            EXPECT_EQ(text.back(), '\n') << "every line ends with a line feed";
        }
        EXPECT_EQ(text.find('\r'), std::string::npos) << "lines end with a single line feed";
        return lines;
    }

private:
    static inline FakeSystem* current = nullptr;

    static double Now() {
        const double reading = current->now;
        current->now += current->step;
        return reading;
    }
    static const char* Getenv(const char* name) {
        const auto it = current->environment.find(name);
        return it == current->environment.end() ? nullptr : it->second.c_str();
    }
    static std::string Documents() {
        ++current->documentsLookups;
        return current->documents;
    }
};
