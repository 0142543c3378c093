#pragma once

// One Syncthing instance, playing the sync tool of one computer: a home (configuration, keys,
// database) and a device id of its own, listening on 127.0.0.1 only, on ports free when it
// started; no discovery, relays, NAT traversal, usage or crash reports, upgrades or browser.
// Driven through its REST API. It ends with this object (and with the test's process, should
// that be killed).

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace hopolo::test::sync {

class Syncthing {
public:
    // Makes the home, its keys and configuration, and starts the instance; throws when it cannot
    // be started, with the reason and the end of its log.
    Syncthing(const std::filesystem::path& home, std::string name);
    ~Syncthing();
    Syncthing(const Syncthing&) = delete;
    Syncthing& operator=(const Syncthing&) = delete;

    const std::string& name() const { return name_; }
    const std::string& id() const { return id_; }
    // Where other devices reach it: "tcp://127.0.0.1:PORT".
    std::string Address() const;

    // The REST API. Get and Send throw on any answer but 200, naming the request.
    nlohmann::json Get(const std::string& path) const;
    void Send(const std::string& method, const std::string& path, const nlohmann::json& body = {}) const;

    void AddDevice(const Syncthing& other) const;
    bool ConnectedTo(const Syncthing& other) const;
    // Stops or starts again the connection to the other device (it is offline meanwhile).
    void Pause(const Syncthing& other) const;
    void Resume(const Syncthing& other) const;

    // A folder shared between this device and the other, kept at path; scanned on request only
    // (see Scan), so that nothing happens to it that the test did not ask for.
    void AddFolder(const std::string& folder, const std::filesystem::path& path, const Syncthing& other) const;
    void RemoveFolder(const std::string& folder) const;
    // Looks at the folder now (or only at sub, a path inside it), so that a change there is
    // sent; returns when the look is over.
    void Scan(const std::string& folder, const std::string& sub = {}) const;

    // The folder is idle and needs nothing from anyone; the other device has told that it
    // needs nothing of this one's either.
    bool Settled(const std::string& folder, const Syncthing& other) const;
    // What the instance says of the folder, for a message.
    std::string Describe(const std::string& folder, const Syncthing& other) const;
    // The end of its log, for a message.
    std::string LogTail() const;

private:
    bool Start(std::string& why);
    void Stop();

    std::filesystem::path home_;
    std::string name_;
    std::string id_;
    std::string apiKey_;
    int guiPort_ = 0;
    int listenPort_ = 0;
    pid_t pid_ = -1;
};

} // namespace hopolo::test::sync
