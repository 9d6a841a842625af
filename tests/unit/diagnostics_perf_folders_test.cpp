/*
 * Checks how the list of candidate folders is ordered, built and kept, and how the documents
 * folder is resolved outside Windows. The first two tests read the list through a FakeSystem,
 * which resets the kept list when it is made and when it goes. The last one calls the system
 * lookup directly, with variables from the fake and real files in its scratch folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/perf_folders.h"
#include "diagnostics/platform.h"
#include "unit/diagnostics_fake_system.h"

namespace {

using Folders = std::vector<std::string>;

// A variable that is defined but empty still yields a folder, "/Documents/OrvFX/", while an
// undefined one is skipped. HOME alone adds nothing.
TEST(PerfFolders, OrderAndNames) {
    const struct {
        const char* name;
        std::string documents;
        std::map<std::string, std::string> environment;
        Folders expected;
    } cases[] = {
        {"all four",
         "/home/ann/Documents",
         {{"OneDrive", "/od"}, {"USERPROFILE", "/users/ann"}, {"PUBLIC", "/users/public"}},
         {"/home/ann/Documents/OrvFX/", "/od/Documents/OrvFX/", "/users/ann/Documents/OrvFX/",
          "/users/public/Documents/OrvFX/"}},
        {"no documents folder",
         "",
         {{"PUBLIC", "/p"}, {"OneDrive", "/o"}},
         {"/o/Documents/OrvFX/", "/p/Documents/OrvFX/"}},
        {"duplicates kept",
         "",
         {{"OneDrive", "/u"}, {"USERPROFILE", "/u"}},
         {"/u/Documents/OrvFX/", "/u/Documents/OrvFX/"}},
        {"defined but empty", "", {{"USERPROFILE", ""}}, {"/Documents/OrvFX/"}},
        {"nothing", "", {{"HOME", "/home/ann"}}, {}},
    };
    for (const auto& c : cases) {
        // A fresh system for each row drops the list kept from the row before, which would
        // otherwise be returned again.
        FakeSystem system;
        system.documents = c.documents;
        system.environment = c.environment;
        EXPECT_EQ(PerfFolderCandidates(), c.expected) << c.name;
    }
}

TEST(PerfFolders, BuiltOnceButRetriedWhileEmpty) {
    FakeSystem system;
    EXPECT_EQ(PerfFolderCandidates(), Folders{});
    system.environment["USERPROFILE"] = "/u";
    EXPECT_EQ(PerfFolderCandidates(), Folders{"/u/Documents/OrvFX/"}) << "an empty list is built again";

    // Once it holds a folder it stays, whatever the environment does later.
    system.environment["OneDrive"] = "/o";
    system.documents = "/d";
    EXPECT_EQ(PerfFolderCandidates(), Folders{"/u/Documents/OrvFX/"});
    // The list was built twice but the lookup ran once, so even an empty documents answer is not
    // asked for again.
    EXPECT_EQ(system.documentsLookups, 1) << "the documents folder is asked for once per process";
}

#ifndef _WIN32
TEST(PerfFolders, DocumentsFolderFollowsXdgUserDirs) {
    FakeSystem system;
    const std::string home = system.MakeFolder("home");
    const std::string config = system.MakeFolder("config");
    const std::string defaultConfig = system.MakeFolder("home/.config");
    std::ofstream(config + "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    std::ofstream(defaultConfig + "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
    // MakeFolder ends its path with a separator; without this cut, "$HOME/Dokumente" would expand
    // with a double slash.
    const std::string homePath = home.substr(0, home.size() - 1);

    // The two files name different folders, so the answer shows which one was read. With
    // XDG_CONFIG_HOME pointing at a missing folder, the result is "Documents" under HOME, not the
    // "/srv/docs" of the default config file.
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
        std::string expected;
    } cases[] = {
        {"variable first",
         {{"XDG_DOCUMENTS_DIR", "/x/docs"}, {"HOME", homePath}, {"XDG_CONFIG_HOME", config}},
         "/x/docs"},
        {"config home file, $HOME expanded",
         {{"HOME", homePath}, {"XDG_CONFIG_HOME", config}},
         homePath + "/Dokumente"},
        {"default config folder", {{"HOME", homePath}}, "/srv/docs"},
        {"no file", {{"HOME", homePath}, {"XDG_CONFIG_HOME", system.scratch + "/none"}}, homePath + "/Documents"},
        {"no home", {}, ""},
    };
    for (const auto& c : cases) {
        // Replaces the whole map, so no variable carries over from the row before.
        system.environment = c.environment;
        EXPECT_EQ(SystemDocumentsFolder(), c.expected) << c.name;
    }
}
#endif

}  // namespace
