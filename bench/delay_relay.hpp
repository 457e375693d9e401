#pragma once
// A loopback relay that puts a distant host's delay on every byte, both ways: what the client
// sends reaches the host `one_way` later, and what the host sends reaches the client `one_way`
// later. The kernel accepts a connection at once, so a connection's first bytes toward the host
// also wait out the round trip its TCP handshake would have cost. Counts the connections it took,
// so a bench can tell which requests went over a connection already held.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace varuno::bench {

class DelayRelay {
  public:
    using Clock = std::chrono::steady_clock;

    DelayRelay(std::uint16_t target_port, std::chrono::milliseconds one_way)
        : target_port_(target_port), one_way_(one_way) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = loopback(0);
        socklen_t length = sizeof at;
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listen_fd_, 64) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            throw std::runtime_error("relay: cannot listen");
        port_ = ntohs(at.sin_port);
        threads_.emplace_back([this] { accept_loop(); });
    }

    ~DelayRelay() {
        stopping_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        {
            std::lock_guard lock(mutex_);
            for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
        }
        for (;;) {
            std::vector<std::thread> ending;
            {
                std::lock_guard lock(mutex_);
                ending.swap(threads_);
            }
            if (ending.empty()) break;
            for (std::thread& t : ending) t.join();
        }
        std::lock_guard lock(mutex_);
        for (int fd : open_fds_) ::close(fd);
        ::close(listen_fd_);
    }

    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    std::uint16_t port() const { return port_; }
    // Connections accepted so far.
    std::size_t connections() const { return connections_; }

  private:
    struct Lane {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::pair<Clock::time_point, std::string>> chunks;  // empty text: the end
    };

    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return at;
    }

    void keep_fd(int fd) {
        std::lock_guard lock(mutex_);
        open_fds_.push_back(fd);
    }

    void accept_loop() {
        while (!stopping_) {
            const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (stopping_) return;
                continue;
            }
            const Clock::time_point accepted = Clock::now();
            ++connections_;
            const int host = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in target = loopback(target_port_);
            if (host < 0 || ::connect(host, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
                ::close(client);
                if (host >= 0) ::close(host);
                continue;
            }
            const int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::setsockopt(host, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            keep_fd(client);
            keep_fd(host);
            // SYN out, SYN-ACK back, then the first bytes out: three one-way trips.
            relay(client, host, accepted + 3 * one_way_);
            relay(host, client, accepted);
        }
    }

    // One direction: a reader stamps each chunk with its delivery time, a writer delivers it then.
    void relay(int from, int to, Clock::time_point not_before) {
        auto lane = std::make_shared<Lane>();
        std::lock_guard lock(mutex_);
        threads_.emplace_back([this, lane, from, not_before] {
            char buffer[64 * 1024];
            for (;;) {
                const ssize_t n = ::read(from, buffer, sizeof buffer);
                const Clock::time_point at = std::max(Clock::now() + one_way_, not_before);
                std::lock_guard held(lane->mutex);
                lane->chunks.emplace_back(at, n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "");
                lane->ready.notify_one();
                if (n <= 0) return;
            }
        });
        threads_.emplace_back([lane, to] {
            for (;;) {
                std::unique_lock held(lane->mutex);
                lane->ready.wait(held, [&] { return !lane->chunks.empty(); });
                auto [at, bytes] = std::move(lane->chunks.front());
                lane->chunks.pop_front();
                held.unlock();
                std::this_thread::sleep_until(at);
                if (bytes.empty()) {
                    ::shutdown(to, SHUT_WR);
                    return;
                }
                for (std::size_t sent = 0; sent < bytes.size();) {
                    const ssize_t n = ::send(to, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) return;
                    sent += static_cast<std::size_t>(n);
                }
            }
        });
    }

    std::uint16_t target_port_;
    std::chrono::milliseconds one_way_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> connections_{0};
    std::mutex mutex_;
    std::vector<int> open_fds_;
    std::vector<std::thread> threads_;
};

}  // namespace varuno::bench
