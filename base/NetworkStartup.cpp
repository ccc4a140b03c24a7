/*
 * Gathers the local host's name and addresses once per process, and converts and checks IPv4
 * texts. NetworkStartup objects are merely counted; the first Facts call made while one exists
 * runs Collect, and later calls return copies of that result. Addresses are held in host byte
 * order, first octet highest, which is the form AddressToText and TextToAddress share.
 * ParseAgentAddress relies on the strict IsDottedIPv4, not on the lenient TextToAddress.
 */
#include "base/NetworkStartup.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Guards the three variables below. Collect runs with it held and must not lock it again, as
// std::mutex is not recursive.
std::mutex g_mutex;
int g_instances = 0;
bool g_collected = false;
LocalNetworkFacts g_facts;

void Collect() {
    char name[256] = {};
    // The last byte is held back because gethostname need not terminate a name it had to cut.
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) {
        g_facts.hostName = "local host";
        g_facts.firstAddressText = "127.0.0.1";
        g_facts.firstAddress = 0x7F000001;
        return;
    }
    g_facts.hostName = name;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* res = nullptr;
    // Only the first result is used. When the look-up fails, the first address stays 0 with an
    // empty text, and the interfaces are still listed.
    if (getaddrinfo(name, nullptr, &hints, &res) == 0 && res) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
        g_facts.firstAddress = ntohl(sin->sin_addr.s_addr);
        g_facts.firstAddressText = AddressToText(g_facts.firstAddress);
        freeaddrinfo(res);
    }
    if (g_facts.firstAddressText == "127.0.0.1")
        return;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs gives a null address for an interface that has none, so this must be tested
        // before the family is read.
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        // On Linux the hardware address comes as a separate AF_PACKET entry of the same list. Once
        // 16 are held, further ones fail both branches and are passed over.
        if (i->ifa_addr->sa_family == AF_PACKET && g_facts.hardwareAddresses.size() < 16) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
            if (ll->sll_halen == 6) {
                char buf[24];
                std::snprintf(buf, sizeof buf, "%02X-%02X-%02X-%02X-%02X-%02X", ll->sll_addr[0], ll->sll_addr[1],
                              ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
                g_facts.hardwareAddresses.emplace_back(buf);
            }
        } else if (i->ifa_addr->sa_family == AF_INET) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            const uint32_t a = ntohl(sin->sin_addr.s_addr);
            g_facts.interfaceAddresses.push_back(a);
            g_facts.interfaceAddressTexts.push_back(AddressToText(a));
        }
    }
    freeifaddrs(list);
}

}  // namespace

NetworkStartup::NetworkStartup() {
    std::lock_guard<std::mutex> g(g_mutex);
    // POSIX sockets need no library start. The facts are gathered on first
    // use rather than here, so opening a device never waits on a name lookup.
    ++g_instances;
}

NetworkStartup::~NetworkStartup() {
    std::lock_guard<std::mutex> g(g_mutex);
    --g_instances;
}

int NetworkStartup::InstanceCount() {
    std::lock_guard<std::mutex> g(g_mutex);
    return g_instances;
}

LocalNetworkFacts NetworkStartup::Facts() {
    std::lock_guard<std::mutex> g(g_mutex);
    // The flag is set whatever Collect found, so a failed look-up is not repeated. The facts also
    // remain available after the last instance is gone.
    if (g_instances > 0 && !g_collected) {
        Collect();
        g_collected = true;
    }
    return g_facts;
}

std::string AddressToText(uint32_t a) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return buf;
}

uint32_t TextToAddress(const std::string& text) {
    uint32_t result = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        uint32_t v = 0;
        std::size_t i = pos;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            v = v * 10 + static_cast<uint32_t>(text[i] - '0');
            // The cap keeps v * 10 within 32 bits for long digit runs. Only the low byte is used
            // below, so 300 counts as 44.
            if (v > 0xFFFFFF)
                v = 0xFFFFFF;
            ++i;
        }
        result = (result << 8) | (v & 0xFF);
        // Searching from the start of the part skips whatever follows its digits. With no dot
        // left, pos moves to the end and the remaining parts are 0: "10.1" gives 0x0A010000.
        const std::size_t dot = text.find('.', pos);
        pos = dot == std::string::npos ? text.size() : dot + 1;
    }
    return result;
}

bool ParseAgentAddress(const std::string& text, std::string& address, int& port, std::string& error) {
    // Work is done on copies, so address and port change only when the whole text is valid.
    std::string host = text;
    int p = port;
    if (const auto colon = host.find(':'); colon != std::string::npos) {
        const std::string portText = host.substr(colon + 1);
        host.resize(colon);
        char* end = nullptr;
        const long value = std::strtol(portText.c_str(), &end, 10);
        // *end rejects characters after the digits, as in "80x"; a number too large for long comes
        // back as its limit and fails the range test.
        if (portText.empty() || *end || value < 1 || value > 65535) {
            error = "invalid port '" + portText + "' (1 to 65535)";
            return false;
        }
        p = static_cast<int>(value);
    }
    if (!IsDottedIPv4(host)) {
        error = "invalid device address '" + host + "' (a dotted IPv4 address such as 192.168.1.40)";
        return false;
    }
    address = host;
    port = p;
    return true;
}

bool IsDottedIPv4(const std::string& text) {
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        std::size_t start = i;
        unsigned v = 0;
        // At most three digits are taken per part, so v cannot exceed 999. A fourth digit then
        // fails the test for a dot or for the end of the text.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 3)
            v = v * 10 + static_cast<unsigned>(text[i++] - '0');
        if (i == start || v > 255)
            return false;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.')
                return false;
            ++i;
        }
    }
    return i == text.size();
}

int FreeLoopbackUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port at bind; getsockname then reads back which one it
    // was.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    // The socket is already closed, so nothing reserves the port and the caller should bind it
    // soon.
    return port;
}
