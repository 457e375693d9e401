#include "social/worlds.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "base/text.hpp"
#include "base/uuid.hpp"
#include "instances/instance_record.hpp"
#include "instances/instance_store.hpp"
#include "platform/safe_path.hpp"
#include "social/direct.hpp"

namespace varuno::social {

namespace {

// Far enough that a relay is bounded only by its two ends.
constexpr auto kNoLimit = std::chrono::hours(24 * 365);
// How often a waiting loop looks at its stop signal.
constexpr auto kPollStep = std::chrono::milliseconds(50);
// Attempts of a game connection the host refuses, kPollStep apart.
constexpr int kGameAttempts = 20;

std::string system_error_text() {
    return std::strerror(errno);
}

bool write_all_fd(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        auto n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ended(const StopSignal::Receiver& stop) {
    return stop.wait_until(MonotonicClock::now());
}

// A listener on 127.0.0.1 with a port the system picks.
Result<std::pair<platform::UniqueFd, SocketAddress>> open_local_listener() {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail(system_error_text());
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0)
        return fail(system_error_text());
    socklen_t length = sizeof at;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&at), &length) != 0)
        return fail(system_error_text());
    SocketAddress address(boost::asio::ip::address_v4::loopback(), ntohs(at.sin_port));
    return std::pair{std::move(fd), address};
}

// One game connection of a joined world, relayed on its own thread.
struct Relay {
    platform::UniqueFd tcp;
    std::thread thread;
    std::atomic<bool> done{false};
    std::mutex mutex;
    bool aborted = false;
    std::shared_ptr<quic::Connection> connection;

    void abort() {
        std::lock_guard lock(mutex);
        aborted = true;
        ::shutdown(tcp.get(), SHUT_RDWR);
        if (connection) connection->close();
    }
};

void relay_game_connection(Relay& relay, std::shared_ptr<quic::Endpoint> endpoint, Address host,
                           Token token) {
    // The host frees a connection's place a moment after this side sees it end, so a refusal
    // right then is tried again for a short while.
    auto exchange = open_friend_exchange(endpoint, host, request::Game{token});
    for (int attempt = 1; attempt < kGameAttempts && exchange &&
                          std::holds_alternative<reply::Denied>(exchange->reply);
         ++attempt) {
        exchange->connection->close();
        std::this_thread::sleep_for(kPollStep);
        {
            std::lock_guard lock(relay.mutex);
            if (relay.aborted) break;
        }
        exchange = open_friend_exchange(endpoint, host, request::Game{token});
    }
    if (exchange && std::holds_alternative<reply::Ready>(exchange->reply)) {
        bool go = false;
        {
            std::lock_guard lock(relay.mutex);
            relay.connection = exchange->connection;
            go = !relay.aborted;
        }
        if (go) (void)relay_streams(relay.tcp.get(), *exchange->stream);
    }
    ::shutdown(relay.tcp.get(), SHUT_RDWR);
    if (exchange) exchange->connection->close();
    relay.done = true;
}

struct JoinedWorldTask {
    platform::UniqueFd listener;
    SocketAddress local;
    std::shared_ptr<quic::Endpoint> endpoint;
    Address host_address;
    NodeId host_id;
    Token token;
    StopSignal::Receiver stop;
    std::weak_ptr<SocialHost> weak;
    std::function<MonotonicClock::time_point()> clock;
    MonotonicClock::time_point now() const { return clock ? clock() : MonotonicClock::now(); }
};

bool world_still_open(const JoinedWorldTask& task) {
    auto reply = connect_friend(task.endpoint, task.host_address, request::Check{task.token});
    return reply && std::holds_alternative<reply::Ready>(*reply);
}

void run_joined_world(JoinedWorldTask task) {
    std::vector<std::unique_ptr<Relay>> relays;
    auto next_check = task.now() + kWorldCheckPeriod;
    for (;;) {
        if (ended(task.stop)) break;
        std::erase_if(relays, [](auto& relay) {
            if (!relay->done) return false;
            relay->thread.join();
            return true;
        });
        if (relays.empty() && task.now() >= next_check) {
            next_check += kWorldCheckPeriod;  // the schedule is kept: missed checks catch up
            if (!world_still_open(task)) break;
            continue;
        }
        if (relays.size() >= kRelayPermits) {
            (void)task.stop.wait_until(MonotonicClock::now() + kPollStep);
            continue;
        }
        pollfd ready{task.listener.get(), POLLIN, 0};
        int got = ::poll(&ready, 1, static_cast<int>(kPollStep.count()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || (ready.revents & (POLLERR | POLLNVAL))) break;
        if (got == 0) continue;
        int fd = ::accept4(task.listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            break;
        }
        auto relay = std::make_unique<Relay>();
        relay->tcp = platform::UniqueFd(fd);
        relay->thread = std::thread(relay_game_connection, std::ref(*relay), task.endpoint,
                                    task.host_address, task.token);
        relays.push_back(std::move(relay));
    }
    for (auto& relay : relays) relay->abort();
    for (auto& relay : relays) relay->thread.join();
    task.listener.reset();

    auto host = task.weak.lock();
    if (!host) return;
    auto guard = lock_social_state(*host);
    auto it = guard->joined.find(task.host_id);
    if (it != guard->joined.end() && same_socket_address(it->second.listen_address, task.local))
        cancel_joined_world(*guard, task.host_id);
}

Result<std::string> read_log_tail(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::string(kLogUnopened));
    in.seekg(0, std::ios::end);
    auto length = static_cast<std::uint64_t>(in.tellg());
    if (!in) return fail(system_error_text());
    std::uint64_t from = length >= kLogTail ? length - kLogTail : 0;
    in.seekg(static_cast<std::streamoff>(from));
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(length - from, kLogTail)),
                      '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return base::decode_output_line(bytes);
}

}  // namespace

std::optional<processes::RunMatch> game_process(const SocialHost& host, const std::string& run) {
    if (!host.processes.mutex) return std::nullopt;
    std::lock_guard lock(*host.processes.mutex);
    auto it = host.processes.runs->find(run);
    if (it == host.processes.runs->end()) return std::nullopt;
    return it->second;
}

// Runs the platform's check of the hosting process off the caller's thread.
Result<SocketAddress> check_lan_host(const SocialHost& host, const processes::RunMatch& game,
                                     std::uint16_t port) {
    auto check = host.lan_host;
    if (!check) return fail(std::string(kLanHostUnsupported));
    return std::async(std::launch::async, [check, game, port] { return check(game, port); }).get();
}

std::optional<std::uint16_t> find_lan_port(std::string_view text) {
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto at = line.find(kLanMarker);
        if (at == std::string_view::npos) continue;
        auto rest = base::trim_white_space(line.substr(at + kLanMarker.size()));
        if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
        if (rest.empty() || rest.size() > 5) continue;
        std::uint32_t value = 0;
        bool digits = true;
        for (char c : rest) {
            if (c < '0' || c > '9')
                digits = false;
            else
                value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (digits && value >= kLowestPort && value <= 65535)
            return static_cast<std::uint16_t>(value);
    }
    return std::nullopt;
}

Result<LanWorld> locate_lan_world(SocialHost& host, std::string_view instance_id) {
    VARUNO_TRY(instance_uuid, base::parse_uuid(instance_id));
    (void)instance_uuid;
    std::string run;
    if (!host.processes.mutex) return fail(std::string(kNotRunning));
    {
        std::lock_guard lock(*host.processes.mutex);
        int found = 0;
        for (const auto& [id, game] : *host.processes.runs)
            if (game.instance == instance_id) {
                ++found;
                run = id;
            }
        if (found == 0) return fail(std::string(kNotRunning));
        if (found > 1) return fail(std::string(kRunningTwice));
    }
    VARUNO_TRY(run_uuid, base::parse_uuid(run));
    (void)run_uuid;
    VARUNO_TRY(path, platform::resolve_safe_path(
                         host.paths.data_root,
                         "logs/game-" + std::string(instance_id) + "-" + run + ".log"));
    VARUNO_TRY(text, read_log_tail(path));
    auto port = find_lan_port(text);
    if (!port) return fail(std::string(kNoLanPort));
    auto game = game_process(host, run);
    if (!game) return fail(std::string(kHostGameEnded));
    VARUNO_CHECK(check_lan_host(host, *game, *port));
    return LanWorld{run, *port};
}

Status invite_friend(SocialHost& host, const NodeId& id, const std::string& instance_id) {
    // Said first: no player starts a game and opens a world for an invitation that cannot be.
    if (!host.lan_host) return fail(std::string(kLanHostUnsupported));
    VARUNO_TRY(world, locate_lan_world(host, instance_id));
    VARUNO_TRY(instance, instances::load_instance(host.paths, instance_id));
    auto game = game_of_instance(instance);
    VARUNO_CHECK(check_game(game));
    auto guard = lock_social_state(host);
    if (!guard->direct) return fail(std::string(kDirectOff));
    VARUNO_TRY(list, load_friends(host.paths));
    auto it = list.find(id);
    if (it == list.end() || it->second.relation != Relation::friend_)
        return fail(std::string(kInviteFriendsOnly));
    if (!is_instance_running(host.running, world.run_id)) return fail(std::string(kWorldEnded));
    cancel_sent_invitation(*guard, id);
    HostedInvite invite;
    invite.game = std::move(game);
    invite.token = Token::random();
    invite.run_id = world.run_id;
    invite.expires_at = host.now() + kInviteLifetime;
    invite.lan_port = world.port;
    guard->hosted.insert_or_assign(id, std::move(invite));
    return {};
}

Status decline_invitation(SocialHost& host, const NodeId& id) {
    std::shared_ptr<quic::Endpoint> endpoint;
    Address to;
    Token token;
    {
        auto guard = lock_social_state(host);
        if (!guard->direct) return fail(std::string(kDirectOff));
        endpoint = guard->direct->endpoint;
        VARUNO_TRY(list, load_friends(host.paths));
        auto it = list.find(id);
        if (it == list.end()) return fail(std::string(kFriendNotFound));
        auto live = guard->live.find(id);
        if (live == guard->live.end() || !live->second.offer)
            return fail(std::string(kNoCheckedInvite));
        to = it->second.address;
        token = live->second.offer->token;
    }
    VARUNO_TRY(reply, connect_friend(endpoint, to, request::Decline{token}));
    if (!std::holds_alternative<reply::Recorded>(reply)) return fail(std::string(kDeclineNotSent));
    auto guard = lock_social_state(host);
    if (auto live = guard->live.find(id);
        live != guard->live.end() && live->second.offer && live->second.offer->token == token)
        live->second.offer.reset();
    cancel_joined_world(*guard, id);
    return {};
}

Status join_world(const std::shared_ptr<SocialHost>& host, const NodeId& id,
                  const std::string& instance_id) {
    VARUNO_TRY(instance, instances::load_instance(host->paths, instance_id));
    auto game = game_of_instance(instance);
    std::shared_ptr<quic::Endpoint> endpoint;
    Address to;
    Token token;
    {
        auto guard = lock_social_state(*host);
        if (!guard->direct) return fail(std::string(kDirectOff));
        endpoint = guard->direct->endpoint;
        VARUNO_TRY(list, load_friends(host->paths));
        auto it = list.find(id);
        if (it == list.end() || it->second.relation != Relation::friend_)
            return fail(std::string(kJoinFriendsOnly));
        to = it->second.address;
        auto live = guard->live.find(id);
        if (live == guard->live.end() || !live->second.offer) return fail(std::string(kNoInvite));
        if (live->second.offer->game != game) return fail(std::string(kGameMismatch));
        token = live->second.offer->token;
    }
    VARUNO_TRY(reply, connect_friend(endpoint, to, request::Check{token}));
    if (std::holds_alternative<reply::WorldClosed>(reply))
        return fail(std::string(kHostWorldClosed));
    if (!std::holds_alternative<reply::Ready>(reply)) return fail(std::string(kInviteGone));
    VARUNO_TRY(listening, open_local_listener());
    auto& [listener, local] = listening;
    StopSignal stop;

    auto guard = lock_social_state(*host);
    if (endpoint->closed()) return fail(std::string(kFriendConnectionEnded));
    VARUNO_TRY(list, load_friends(host->paths));
    if (auto it = list.find(id); it == list.end() || it->second.relation != Relation::friend_)
        return fail(std::string(kFriendConnectionEnded));
    cancel_joined_world(*guard, id);
    JoinedWorldTask task{
        std::move(listener), local,      endpoint, std::move(to), id, token, stop.subscribe(),
        std::weak_ptr(host), host->clock};
    guard->joined.insert_or_assign(id, JoinedWorld{instance_id, local, std::move(stop)});
    std::thread(run_joined_world, std::move(task)).detach();
    return {};
}

Status relay_streams(int tcp, quic::Stream& stream) {
    // Upload on its own thread; the first failure of either side ends both.
    std::promise<Status> upload_done;
    auto upload_result = upload_done.get_future();
    std::thread upload([&] {
        std::vector<std::uint8_t> buffer(kRelayBuffer);
        auto deadline = MonotonicClock::now() + kNoLimit;
        for (;;) {
            auto n = ::recv(tcp, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                upload_done.set_value(fail(system_error_text()));
                return;
            }
            if (n == 0) {
                upload_done.set_value(stream.finish());
                return;
            }
            auto sent = stream.write_all({buffer.data(), static_cast<std::size_t>(n)}, deadline);
            if (!sent) {
                upload_done.set_value(sent);
                return;
            }
        }
    });
    Status download = {};
    std::vector<std::uint8_t> buffer(kRelayBuffer);
    auto deadline = MonotonicClock::now() + kNoLimit;
    for (;;) {
        auto n = stream.read_some(buffer, deadline);
        if (!n) {
            download = fail(n.error().message);
            break;
        }
        if (*n == 0) {
            if (::shutdown(tcp, SHUT_WR) != 0) download = fail(system_error_text());
            break;
        }
        if (!write_all_fd(tcp, buffer.data(), *n)) {
            download = fail(system_error_text());
            break;
        }
    }
    if (!download) {
        ::shutdown(tcp, SHUT_RDWR);  // wakes the upload, which then fails too
        stream.reset(0);
    }
    upload.join();
    auto up = upload_result.get();
    if (!download) return download;
    return up;
}

std::optional<platform::UniqueFd> connect_world(const SocketAddress& world) {
    platform::UniqueFd fd(::socket(world.address().is_v4() ? AF_INET : AF_INET6,
                                   SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return std::nullopt;
    if (::connect(fd.get(), world.data(), static_cast<socklen_t>(world.size())) != 0) {
        if (errno != EINPROGRESS) return std::nullopt;
        pollfd ready{fd.get(), POLLOUT, 0};
        auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kExchangeLimit);
        if (::poll(&ready, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return std::nullopt;
    }
    int flags = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

void run_host_relay(const StopSignal::Receiver& stop, int tcp, quic::Stream& stream,
                    quic::Connection& connection) {
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        while (!finished) {
            if (!stop.wait_until(MonotonicClock::now() + kPollStep)) continue;
            ::shutdown(tcp, SHUT_RDWR);  // abandoned where it stands
            connection.close();
            return;
        }
    });
    (void)relay_streams(tcp, stream);
    finished = true;
    watcher.join();
}

}  // namespace varuno::social
