// One cimbroker process fed through a FIFO, so that a test can change its
// fixtures between commands while the providers run.
#ifndef VTEST_BROKER_PIPE_H
#define VTEST_BROKER_PIPE_H

#include "vtest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vtest {

struct BrokerPipe {
    Proc proc;
    int fifo = -1;
    int marks = 0;
    std::string out;

    // Runs CIMBROKER with ARGS and then the FIFO SCRIPT as its script, in
    // ENV, its answers in OUTPUT (replaced).
    void start(const std::string &cimbroker, std::vector<std::string> args, const std::string &script,
               const std::vector<std::string> &env, const std::string &output)
    {
        out = output;
        ::unlink(script.c_str());
        ::unlink(out.c_str());
        ASSERT_EQ(mkfifo(script.c_str(), 0600), 0);
        args.insert(args.begin(), cimbroker);
        args.push_back(script);
        proc = Proc::spawn(args, env, out);
        fifo = ::open(script.c_str(), O_WRONLY);
        ASSERT_GE(fifo, 0);
    }
    void send(const std::string &script)
    {
        ASSERT_EQ(::write(fifo, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    }
    // Waits until every command sent so far has answered.
    void sync()
    {
        std::string mark = "mark" + std::to_string(++marks);
        send("echo " + mark + "\n");
        ASSERT_TRUE(wait_until([&] { return read_file(out).find("\"" + mark + "\"") != std::string::npos; }, 60000))
            << mark;
    }
    // Ends the script and waits for the broker; false when it was not
    // running. Its answers hold no sanitizer report.
    bool finish()
    {
        if (fifo < 0)
            return false;
        ::close(fifo);
        fifo = -1;
        EXPECT_GE(proc.wait(60000), 0);
        std::string text = read_file(out);
        EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
        EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
        return true;
    }
};

} // namespace vtest

#endif
