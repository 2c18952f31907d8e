#include "broker_run.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

BrokerSample runBroker(const std::string &broker, const std::string &dir, const std::string &script,
                       const std::vector<std::string> &env)
{
    std::string scriptFile = dir + "/script.txt", outFile = dir + "/out.jsonl";
    std::ofstream(scriptFile) << script;
    std::vector<std::string> envCopy = env;
    std::vector<char *> envp;
    for (auto &e : envCopy)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string program = broker, dashO = "-o";
    std::vector<char *> argv = {&program[0], &dashO[0], &outFile[0], &scriptFile[0], nullptr};

    BrokerSample s;
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        perror("posix_spawn");
        return s;
    }
    struct rusage ru;
    memset(&ru, 0, sizeof ru);
    if (wait4(pid, &s.status, 0, &ru) < 0)
        perror("wait4");
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.maxRssKb = ru.ru_maxrss;
    struct stat st;
    if (stat(outFile.c_str(), &st) == 0)
        s.outputBytes = static_cast<size_t>(st.st_size);
    return s;
}
