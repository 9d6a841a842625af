/*
 * Runs this same program under valgrind twice for each row, once with framesA and once with
 * framesB frames, and turns the two totals into a figure per frame. The list of runs keeps a row's
 * A run directly before its B run, with the copy's pair first; results are filled in place, so the
 * order in which processes finish does not matter. The pairs then become rows of a table, printed
 * and written to a file, with the first row as divisor for the copies column. A run that fails
 * costs its own row the figure while the others carry on.
 */
#include "bench/instructions/instructions.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/instructions/counted_frames.h"
#include "bench/instructions/instruction_count.h"
#include "host/media/child_process.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One process under callgrind: a row's frames, A or B of its pair.
struct ValgrindRun {
    std::string row;
    int frames = 0;
    std::string log;      // valgrind's own messages, the total among them
    std::string output;   // the program's standard output and error
    // Stays -1 until the process is started, and goes back to it when the start fails; the polling
    // loop passes over such runs.
    pid_t pid = -1;
    Clock::time_point start;
    double seconds = 0.0;
    bool done = false;
    bool timedOut = false;
    // The exit code, or -1 when a signal ended the process.
    int status = -1;
    // Set only for a run that exited with 0 in time and whose log holds a total.
    std::optional<uint64_t> instructions;
};

// A file that cannot be opened reads as an empty string, so a missing log ends up as a run without
// a total.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The environment of the runs: the rasteriser on the calling thread, so that every instruction of the
// generated code is counted and counted once, and no shader cache, so that both runs of a pair compile alike
// (the first run would otherwise fill the cache the second reads).
std::vector<std::string> RunEnvironment() {
    const char* overrides[] = {"LP_NUM_THREADS=0", "MESA_SHADER_CACHE_DISABLE=true"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        // The compared length includes the '=': for LP_NUM_THREADS that is 14 + 1 = 15 characters,
        // so an inherited LP_NUM_THREADS=4 is dropped, while a variable whose name merely begins
        // the same way is kept.
        for (const char* o : overrides)
            replaced |= std::strncmp(*e, o, std::strchr(o, '=') - o + 1) == 0;
        if (!replaced)
            env.push_back(*e);
    }
    for (const char* o : overrides)
        env.push_back(o);
    return env;
}

bool Start(const InstructionPlan& plan, const std::string& valgrind, const std::vector<std::string>& env,
           ValgrindRun& run, std::string* error) {
    // Both runs of a pair get the input count of the longer one: with the defaults 3 + 6 = 9
    // pictures are made even when only 2 frames are counted, so that making them cancels out in
    // the difference. The profile data goes to /dev/null, as only the total in the log is read.
    std::vector<std::string> argv = {valgrind,
                                     "--tool=callgrind",
                                     "--callgrind-out-file=/dev/null",
                                     "--log-file=" + run.log,
                                     plan.self,
                                     "--count-frames",
                                     std::to_string(run.frames),
                                     "--input-frames",
                                     std::to_string(plan.warmUp + plan.framesB),
                                     "--sizes",
                                     SizeLabel(plan.size),
                                     "--profiles",
                                     run.row,
                                     "--module",
                                     plan.module};
    // These arrays point into the strings of argv and envCopy, so neither vector may change before
    // the spawn. Each array has to end with a null pointer.
    std::vector<char*> args, envp;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    for (std::string& e : envCopy)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is opened first and then duplicated onto standard error, so both write to
    // one file through one offset. In the other order, errors would go to the parent's standard
    // output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // posix_spawn returns the error number itself, which is why the message is made from the
    // result and not from errno.
    const int failed = posix_spawn(&run.pid, valgrind.c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        *error = "cannot start " + valgrind + ": " + std::strerror(failed);
        run.pid = -1;
        return false;
    }
    run.start = Clock::now();
    return true;
}

// Runs them all, at most plan.jobs at once, each stopped once it has run plan.timeoutSeconds.
bool RunAll(const InstructionPlan& plan, const std::string& valgrind, std::vector<ValgrindRun>& runs) {
    const std::vector<std::string> env = RunEnvironment();
    // Index of the first run not yet started; the outer loop ends once this reaches the end and no
    // child is left running.
    size_t next = 0;
    int running = 0;
    // Cleared only by a failed start; a timeout or a failed run is recorded in the run itself.
    bool ok = true;
    while (next < runs.size() || running > 0) {
        while (next < runs.size() && running < std::max(plan.jobs, 1)) {
            ValgrindRun& run = runs[next++];
            std::string error;
            if (!Start(plan, valgrind, env, run, &error)) {
                std::fprintf(stderr, "fxbench: %s\n", error.c_str());
                run.done = true;
                ok = false;
                // A run that did not start takes no slot, so the next one is tried at once.
                continue;
            }
            std::fprintf(stderr, "fxbench: callgrind: %s, %d frames ...\n", run.row.c_str(), run.frames);
            ++running;
        }
        // Ends and timeouts are noticed only at these polls, so the recorded seconds can run over
        // by about this interval.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (ValgrindRun& run : runs) {
            // Skips runs still waiting for a slot as well as finished ones. A child already reaped
            // must not be waited for again: waitpid would return -1 and running would be
            // decremented twice.
            if (run.pid < 0 || run.done)
                continue;
            int status = 0;
            const pid_t got = waitpid(run.pid, &status, WNOHANG);
            const double seconds = std::chrono::duration<double>(Clock::now() - run.start).count();
            // A child that ended since the last poll has got equal to its pid, so it counts as
            // finished even when it is past the limit.
            if (got == 0 && seconds > plan.timeoutSeconds) {
                kill(run.pid, SIGKILL);
                // This wait blocks, but only until the kill takes effect; it reaps the child so
                // that no zombie remains.
                waitpid(run.pid, &status, 0);
                run.timedOut = true;
            } else if (got == 0) {
                continue;
            }
            run.done = true;
            run.seconds = seconds;
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            --running;
            // The exit status is checked before the log, since a program that gave up early may
            // still leave a total there, for fewer frames than asked.
            if (!run.timedOut && run.status == 0)
                run.instructions = CollectedInstructions(ReadFile(run.log));
            std::fprintf(stderr, "fxbench: callgrind: %s, %d frames: %s after %.0f s\n", run.row.c_str(),
                         run.frames,
                         run.timedOut         ? "stopped"
                         : run.instructions   ? "counted"
                                              : "failed",
                         seconds);
        }
    }
    return ok;
}

struct Row {
    std::string name;
    std::optional<double> perFrame;
    std::string note;   // why there is no figure
};

std::string Millions(double instructions) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f M", instructions / 1e6);
    return text;
}

void PrintTable(std::FILE* out, const InstructionPlan& plan, const std::string& gl, const std::vector<Row>& rows) {
    std::fprintf(out, "GL: %s\n", gl.empty() ? "(not reported)" : gl.c_str());
    std::fprintf(out, "module: %s\n", plan.module.c_str());
    std::fprintf(out,
                 "instructions per frame at %s: the whole process under callgrind, llvmpipe's generated code "
                 "included\n(LP_NUM_THREADS=0, no shader cache), frames %d minus frames %d over %d, after %d "
                 "warm-up frames\n",
                 SizeLabel(plan.size).c_str(), plan.framesB, plan.framesA, plan.framesB - plan.framesA, plan.warmUp);
    std::fprintf(out, "  %-10s %14s %8s\n", "profile", "per frame", "copies");
    // The copy comes first because MeasureInstructions puts its name first, which also means that
    // rows is not empty here.
    const Row& copy = rows.front();
    for (const Row& r : rows) {
        if (!r.perFrame) {
            std::fprintf(out, "  %-10s %14s %8s  (%s)\n", r.name.c_str(), "-", "-", r.note.c_str());
            continue;
        }
        // 0 stands for no ratio: the row then keeps its own figure and shows a dash under copies.
        const double copies = copy.perFrame ? CopiesOf(*r.perFrame, *copy.perFrame) : 0.0;
        if (copies > 0.0)
            std::fprintf(out, "  %-10s %14s %8.2f\n", r.name.c_str(), Millions(*r.perFrame).c_str(), copies);
        else
            std::fprintf(out, "  %-10s %14s %8s\n", r.name.c_str(), Millions(*r.perFrame).c_str(), "-");
    }
    std::fprintf(out, "copies: the frame's instructions over those of one fullscreen RGBA8 copy at the same size\n");

    // What this round of the frame aims at, in copies of instructions.
    struct Aim {
        const char* profile;
        double copies;
    };
    const Aim aims[] = {{"default", 8.0}, {"keep", 2.5}};
    // The heading waits for the first row that has a goal, so a table without such rows gets no
    // goals section.
    bool heading = false;
    for (const Aim& aim : aims)
        for (const Row& r : rows) {
            if (r.name != aim.profile)
                continue;
            if (!heading)
                std::fprintf(out, "\ngoals\n");
            heading = true;
            // A goal needs both the row's figure and the copy's. A "default" frame of 900 M
            // against a copy of 100 M is 9.00 copies, above 8.0, so it is NOT met; exactly 8.0
            // would be met.
            const bool measured = r.perFrame && copy.perFrame;
            const double copies = measured ? CopiesOf(*r.perFrame, *copy.perFrame) : 0.0;
            std::fprintf(out, "  [%s] \"%s\" at %s <= %.1f copies of instructions: %.2f\n",
                         !measured ? "not measured" : copies <= aim.copies ? "met" : "NOT met", aim.profile,
                         SizeLabel(plan.size).c_str(), aim.copies, copies);
        }
}

}  // namespace

int MeasureInstructions(const InstructionPlan& plan) {
    const std::string valgrind = FindProgram("valgrind");
    if (valgrind.empty()) {
        std::fprintf(stderr, "fxbench: --instructions needs valgrind on PATH (scripts/install-deps installs it)\n");
        return 1;
    }
    std::vector<std::string> names = {kCopyName};
    // Rows follow the order of the built-in profile table, not that of the request, and a name the
    // table lacks adds no row.
    for (const Profile* p : SelectProfiles(plan.profiles))
        names.push_back(p->name);
    const std::string logs = plan.out + "/instructions";
    // mkdir makes one level at a time, so parents come before children. A directory that already
    // exists only makes its call fail, which does no harm.
    mkdir("out", 0755);
    mkdir(plan.out.c_str(), 0755);
    mkdir(logs.c_str(), 0755);
    std::vector<ValgrindRun> runs;
    for (const std::string& name : names)
        for (int frames : {plan.framesA, plan.framesB}) {
            ValgrindRun run;
            run.row = name;
            run.frames = frames;
            // For "keep" at 1920x1080 with 2 frames the log is 1920x1080-keep-2.valgrind.log; the
            // size and frame count in the name keep runs from overwriting each other.
            const std::string stem = logs + "/" + SizeLabel(plan.size) + "-" + name + "-" + std::to_string(frames);
            run.log = stem + ".valgrind.log";
            run.output = stem + ".out";
            runs.push_back(run);
        }
    RunAll(plan, valgrind, runs);

    std::vector<Row> rows;
    std::string gl;
    // Relies on the A, B order in which the runs were added: 0 and 1 are the copy's, 2 and 3 the
    // first profile's.
    for (size_t i = 0; i < runs.size(); i += 2) {
        const ValgrindRun& a = runs[i];
        const ValgrindRun& b = runs[i + 1];
        Row row{a.row, std::nullopt, ""};
        if (a.instructions && b.instructions) {
            row.perFrame = InstructionsPerFrame({a.frames, *a.instructions, b.frames, *b.instructions});
            if (!row.perFrame)
                row.note = "the longer run did not count more";
        } else {
            // When both runs lack a total, the note speaks of the A run.
            const ValgrindRun& bad = a.instructions ? b : a;
            row.note = bad.timedOut ? "stopped after " + std::to_string(plan.timeoutSeconds) + " s"
                                    : "the run failed, see " + bad.output;
        }
        rows.push_back(row);
        // The renderer's name comes from the first A run whose output has this line; once it is
        // found, no further output is read.
        if (gl.empty()) {
            static const std::string kKey = "fxbench: rendering on ";
            const std::string text = ReadFile(a.output);
            const size_t at = text.find(kKey);
            if (at != std::string::npos)
                gl = text.substr(at + kKey.size(), text.find('\n', at) - at - kKey.size());
        }
    }
    PrintTable(stdout, plan, gl, rows);
    if (std::FILE* file = std::fopen((plan.out + "/instructions.txt").c_str(), "w")) {
        PrintTable(file, plan, gl, rows);
        std::fclose(file);
    }
    std::printf("\nwritten: %s/instructions.txt (the runs' logs in %s/)\n", plan.out.c_str(), logs.c_str());
    // The table has been printed by now, so the rows that were measured are there even when the
    // result is 1.
    for (const Row& r : rows)
        if (!r.perFrame)
            return 1;
    return 0;
}
