/*
 * Drives a separate probe program in two ways: runProgram waits for it and returns its status with
 * the collected out and err text, while ChildProcess keeps the live pipes open and offers
 * deadlines, kill, interrupt and a start error. Each test starts its own child from the probe path
 * given by the build, so no test depends on the state another leaves behind. Waits get generous
 * limits so a slow machine does not fail them, and timing checks only bound how long a refused
 * wait took. A status of -1 means no exit status: a wait that ran out, or a program that never
 * started.
 */
#include <gtest/gtest.h>

#include "platform/ChildProcess.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

const std::string kProbe = KESTROVA_CHILD_PROBE;

TEST(ChildProcess, ArgumentsReachTheChildUnchanged) {
    // No shell and, on Windows, a command line quoted so that it parses back to these.
    const std::vector<std::string> arguments = {
        "two words", "quote\"inside", "trailing\\", "back\\\"slash", "", "$HOME;|&*", "\xc3\xbc"};
    std::vector<std::string> command = {"echo"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The probe prints each argument in brackets, so an empty argument still shows as [] and any
    // argument split or merged on the way changes the lines.
    const ProgramResult result = runProgram(kProbe, command, 30s);
    ASSERT_EQ(result.status, 0) << result.err;
    std::string expected;
    for (const auto& argument : arguments) expected += "[" + argument + "]\n";
    EXPECT_EQ(result.out, expected);
}

TEST(ChildProcess, StatusBothStreamsAndEnvironmentComeBack) {
    const ProgramResult exited = runProgram(kProbe, {"exit", "7"}, 30s);
    EXPECT_EQ(exited.status, 7);
    EXPECT_EQ(exited.out, "out\n");
    EXPECT_EQ(exited.err, "err\n");
    // The last argument gives the child the variable; its value holds a space, so it must arrive
    // as one value.
    const ProgramResult env = runProgram(kProbe, {"env", "KESTROVA_PROBE_VALUE"}, 30s, {},
                                         {{"KESTROVA_PROBE_VALUE", "a b"}});
    EXPECT_EQ(env.out, "a b\n");
}

TEST(ChildProcess, FullPipesOnBothStreamsDoNotStallTheChild) {
    // The probe alternates 1000-byte writes to both streams until a million bytes have gone to
    // each, which is far past a usual pipe buffer, so a reader that drained one stream at a time
    // would leave the child blocked on the other.
    const ProgramResult result = runProgram(kProbe, {"flood", "1000000"}, 60s);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.size(), 1000000u);
    EXPECT_EQ(result.err.size(), 1000000u);
}

TEST(ChildProcess, InputLinesGoInAndClosingTheInputEndsTheChild) {
    ChildProcess::Options options;
    options.input = ChildProcess::Stream::Pipe;
    ChildProcess child(kProbe, {"cat"}, options);
    ASSERT_TRUE(child.started()) << child.startError();
    std::string line;
    for (const std::string text : {"first", "second line"}) {
        ASSERT_TRUE(child.writeLine(text));
        // The probe flushes each copied line with endl, so the echo can be read while the input is
        // still open.
        ASSERT_TRUE(child.readLine(line, Clock::now() + 20s));
        EXPECT_EQ(line, text);
    }
    // Closing the input ends the probe's getline loop and it exits with status 3; after that, a
    // write must fail because nothing reads the pipe.
    child.closeInput();
    EXPECT_EQ(child.wait(20s), 3);
    EXPECT_FALSE(child.write("gone\n"));
}

TEST(ChildProcess, OutputGoesToAFileAndErrorsAreDiscarded) {
    TemporaryFolder folder;
    ChildProcess::Options options;
    options.output = ChildProcess::Stream::File;
    options.outputFile = folder / "out.txt";
    options.error = ChildProcess::Stream::Null;
    ChildProcess child(kProbe, {"exit", "0"}, options);
    EXPECT_EQ(child.wait(20s), 0);
    EXPECT_EQ(fileText(folder / "out.txt"), "out\n");
    // With errors sent to the null device nothing is collected, so err() stays empty even though
    // the probe wrote "err".
    EXPECT_EQ(child.err(), "");
}

TEST(ChildProcess, WaitsEndAtTheirDeadlineAndAKillEndsTheChild) {
    ChildProcess child(kProbe, {"sleep"});
    std::string line;
    ASSERT_TRUE(child.readLine(line, Clock::now() + 20s));
    const auto start = Clock::now();
    // The probe sleeps a minute after its one line, so both this read and the wait below must give
    // up at their 100 ms deadlines; the wait reports that with -1.
    EXPECT_FALSE(child.readLine(line, Clock::now() + 100ms));
    EXPECT_EQ(child.wait(100ms), -1);
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_TRUE(child.running());
    ASSERT_TRUE(child.kill());
#if defined(_WIN32)
    EXPECT_EQ(child.wait(20s), 1);
#else
    // On POSIX a child ended by SIGKILL is reported as 128 plus the signal number 9, the shell
    // convention; on Windows the killed child's status is 1.
    EXPECT_EQ(child.wait(20s), 128 + 9);
#endif
}

TEST(ChildProcess, DestroyingARunningChildEndsItPromptly) {
    const auto start = Clock::now();
    {
        ChildProcess child(kProbe, {"sleep"});
        ASSERT_TRUE(child.started());
    }
    // The bound is far below the probe's 60-second sleep, so it holds only if the destructor ends
    // the child instead of waiting for it.
    EXPECT_LT(Clock::now() - start, 20s);
}

TEST(ChildProcess, AnInterruptReachesAChildInItsOwnGroup) {
    ChildProcess::Options options;
    options.ownGroup = true;
    // The probe returns 42 only when its handler saw the interrupt, and 1 after about 30 seconds
    // without one.
    ChildProcess child(kProbe, {"interrupt"}, options);
    std::string line;
    // The probe installs its handler before printing "waiting", so reading that line first ensures
    // the interrupt is not sent too early.
    ASSERT_TRUE(child.readLine(line, Clock::now() + 20s));
#if defined(_WIN32)
    if (!child.interrupt())
        GTEST_SKIP() << "Ctrl+Break could not be sent: it needs a console shared with the child "
                        "(wine refuses it for a program run without a terminal)";
#else
    ASSERT_TRUE(child.interrupt());
#endif
    EXPECT_EQ(child.wait(20s), 42);
}

TEST(ChildProcess, AProgramThatCannotStartSaysWhy) {
    // A missing program must fail quietly in both forms: started() is false, a reason is given,
    // and waits return -1.
    ChildProcess child(kProbe + "-missing", {});
    EXPECT_FALSE(child.started());
    EXPECT_NE(child.startError(), "");
    EXPECT_EQ(child.wait(1s), -1);
    EXPECT_EQ(runProgram(kProbe + "-missing", {}, 1s).status, -1);
}

}  // namespace
}  // namespace kestrova::testing
