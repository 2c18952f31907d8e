/*
 * Spawns one program, waits for it and fills a Sample from its wall time, its raw wait status and
 * the kernel's resource usage record; a failed spawn returns the defaults, with status -1.
 */
#include "broker_run.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

Sample measure(const std::string &program, std::vector<std::string> args, std::vector<std::string> env)
{
    // These pointers refer into PROGRAM and ARGS, which must outlive the spawn.
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (auto &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    Sample s;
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
    return s;
}
