/*
 * Runs net-snmp's own snmpd as the device, with a Python helper answering for the device's
 * objects. Start writes a wrapper script and a configuration into its own directory, launches the
 * daemon on a free port and returns once a GET is answered. The mode and firmware texts go
 * straight to the helper, which shapes its answers by them.
 */
#include "device/tests/StockAgent.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

// snmpget is needed as well as the daemon, because Start uses it to see when the agent is ready.
bool StockAgent::Available() {
    return access("/usr/sbin/snmpd", X_OK) == 0 && testsupport::HaveProgram("snmpget");
}

bool StockAgent::Start(const std::string& mode, const std::string& firmware) {
    const std::string helper = testsupport::SourceDir() + "/device/tests/m40_pass_persist.py";
    const std::string wrapper = m_dir.file("helper.sh");
    {
        std::ofstream w(wrapper);
        w << "#!/bin/sh\nexec /usr/bin/python3 '" << helper << "' --mode '" << mode << "' --firmware '" << firmware
          << "'\n";
    }
    // The configuration names the wrapper as the command to run, so it must be executable.
    chmod(wrapper.c_str(), 0700);
    // A port that was free when asked for can be taken before snmpd binds it, so up to five are
    // tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = testsupport::FreeUdpPort();
        const std::string conf = m_dir.file("snmpd.conf");
        {
            std::ofstream c(conf);
            // The p forms of the name and location settings leave those objects writable; the
            // plain forms would make them read-only and the rename test would fail.
            c << "[snmp] persistentDir " << m_dir.path() << "/persist\n"
              << "sysobjectid .1.3.6.1.4.1.32473.1\n"
              << "sysdescr Stock agent standing in for the device\n"
              << "psysname stock-m40\n"
              << "psyslocation Rack 1\n"
              << "view m40 included .1.3.6.1.2.1.1.1\n"
              << "view m40 included .1.3.6.1.2.1.1.2\n"
              << "view m40 included .1.3.6.1.2.1.1.5\n"
              << "view m40 included .1.3.6.1.2.1.1.6\n"
              << "view m40 included .1.3.6.1.4.1.32473\n"
              << "rwcommunity quorden 127.0.0.1 -V m40\n"
              << "pass_persist .1.3.6.1.4.1.32473.1.1 " << wrapper << "\n";
        }
        // -f keeps snmpd in the foreground, so m_proc holds the daemon itself and can stop it; -C
        // with -c leaves this configuration as the only one read.
        if (!m_proc.Start({"/usr/sbin/snmpd", "-f", "-C", "-c", conf, "-I", "system_mib,vacm_conf,pass_persist", "-Lf",
                           m_dir.file("snmpd.log"), "udp:127.0.0.1:" + std::to_string(m_port)},
                          {"MIBS=", "MIBDIRS="}))
            return false;
        // Ready when it answers a GET.
        for (int i = 0; i < 50; ++i) {
            std::string out;
            if (testsupport::RunCommand({"snmpget", "-v1", "-c", "quorden", "-On", "-r", "0", "-t", "0.2",
                                         "127.0.0.1:" + std::to_string(m_port), ".1.3.6.1.2.1.1.2.0"},
                                        &out, std::chrono::seconds(3)) == 0)
                return true;
            // -1 means the daemon is still running.
            if (m_proc.Wait(std::chrono::milliseconds(1)) != -1)
                break;  // exited: port taken, try another
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_proc.Stop();
    }
    return false;
}
