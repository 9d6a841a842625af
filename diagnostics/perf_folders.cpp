#include "diagnostics/perf_folders.h"

#include "diagnostics/platform.h"

namespace {

struct FolderSearch {
    std::vector<std::string> candidates;
    // The documents lookup loads a system library on Windows: asked once per process, the answer kept.
    bool documentsLooked = false;
    std::string documents;
};

FolderSearch& TheFolderSearch() {
    static FolderSearch search;
    return search;
}

std::string OrvFXFolder(std::string base, bool inDocuments) {
    constexpr char kSep = kDiagPathSeparator;
    if (inDocuments)
        base += std::string(1, kSep) + "Documents";
    return base + kSep + "OrvFX" + kSep;
}

}  // namespace

const std::vector<std::string>& PerfFolderCandidates() {
    FolderSearch& search = TheFolderSearch();
    if (!search.candidates.empty())
        return search.candidates;
    if (!search.documentsLooked) {
        search.documents = DiagDocumentsFolder();
        search.documentsLooked = true;
    }
    if (!search.documents.empty())
        search.candidates.push_back(OrvFXFolder(search.documents, false));
    // Duplicates are kept: the first folder holding the marker wins, so they cost one extra stat at most.
    for (const char* variable : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
        if (const char* value = DiagGetenv(variable))
            search.candidates.push_back(OrvFXFolder(value, true));
    }
    return search.candidates;
}

void ResetPerfFolderCandidatesForTest() { TheFolderSearch() = FolderSearch(); }
