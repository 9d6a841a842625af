#include "diagnostics/perf_folders.h"

#include "diagnostics/platform.h"
#include "sdk/lock.h"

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

// Instances on several render threads look for the marker at once: the list is built under this lock, and once
// it holds a folder it never changes again, so a caller may walk it after the lock is gone.
ffglex::Lock& FolderSearchLock() {
    static ffglex::Lock lock;
    return lock;
}

std::string OrvFXFolder(std::string base, bool inDocuments) {
    constexpr char kSep = kDiagPathSeparator;
    if (inDocuments)
        base += std::string(1, kSep) + "Documents";
    return base + kSep + "OrvFX" + kSep;
}

}  // namespace

const std::vector<std::string>& PerfFolderCandidates() {
    // A list still empty is answered with this one: the shared one may be filled by another thread meanwhile.
    static const std::vector<std::string> kNone;
    ffglex::LockGuard hold(FolderSearchLock());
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
    return search.candidates.empty() ? kNone : search.candidates;
}

void ResetPerfFolderCandidatesForTest() {
    ffglex::LockGuard hold(FolderSearchLock());
    TheFolderSearch() = FolderSearch();
}
