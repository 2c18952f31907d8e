// A CIM-XML indication listener on 127.0.0.1: a small HTTP server on a
// thread of its own that answers every POST with an empty export response
// and records each ExportIndication's instance.
#ifndef VTEST_CIMLISTENER_H
#define VTEST_CIMLISTENER_H

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace vtest {

// The instance of an ExportIndication request body:
// {"class": C, "properties": {NAME: {"type": T, "value": V}}}; null when the
// body holds none.
nlohmann::json exportedInstance(const std::string &xml);

// VALUE of CIM type TYPE as an exported instance carries it:
// {"type": TYPE, "value": V}, with the null elements of an array left out
// (sfcb sends none).
nlohmann::json wireTyped(const std::string &type, const nlohmann::json &value);

// The alerts of INDICATIONS in the order their provider raised them (by
// IndicationIdentifier, which counts up): sfcb may deliver them out of order.
std::vector<nlohmann::json> inRaisedOrder(std::vector<nlohmann::json> indications);
// The numbers of their EventIDs ("VRQBS-0201" -> 201).
std::vector<int> eventNumbers(const std::vector<nlohmann::json> &indications);

class CimListener {
public:
    CimListener() = default;
    ~CimListener() { stop(); }
    CimListener(const CimListener &) = delete;
    CimListener &operator=(const CimListener &) = delete;

    bool start();
    void stop();
    int port() const { return port_; }
    // The instances received so far, in order.
    std::vector<nlohmann::json> indications() const;
    bool waitFor(size_t count, int timeout_ms = 15000) const;

private:
    void serve();
    void handle(int fd);

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> received_;
};

} // namespace vtest

#endif
