#include "launch/game_output.hpp"

#include <fcntl.h>

#include <array>
#include <optional>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>

#include "base/text.hpp"

namespace varuno::launch {

namespace {

namespace asio = boost::asio;

// Appends `text[from, until)` with the secret hidden and returns where the scan stopped: past
// `until` when an occurrence that begins before it runs beyond it.
std::size_t redact_into(std::string& out, std::string_view text, std::string_view secret, std::size_t from,
                        std::size_t until) {
    std::size_t i = from;
    while (i < until) {
        const std::size_t found = secret.empty() ? std::string_view::npos : text.find(secret, i);
        if (found == std::string_view::npos || found >= until) {
            out.append(text.substr(i, until - i));
            return until;
        }
        out.append(text.substr(i, found - i));
        out.append(kRedacted);
        i = found + secret.size();
    }
    return i;
}

}  // namespace

std::string redact_secret(std::string_view line, std::string_view secret) {
    std::string out;
    out.reserve(line.size());
    redact_into(out, line, secret, 0, line.size());
    return out;
}

Result<std::shared_ptr<GameLog>> GameLog::create(const std::filesystem::path& path,
                                                 std::uint64_t limit) {
    VARUNO_TRY(fd, platform::open_file(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666));
    return std::shared_ptr<GameLog>(new GameLog(std::move(fd), limit));
}

OutputLines::OutputLines(std::string_view token, std::size_t piece_limit)
    : secret_(token == kOfflineToken ? std::string() : std::string(token)),
      // A piece always ends past the bytes it carries, so the stream moves on.
      limit_(std::max(piece_limit, secret_.size() + 1)) {}

void OutputLines::emit_piece(std::size_t cut, std::size_t until, const Emit& emit) {
    // Each piece is decoded on its own: a character the cut would split goes whole with the next.
    const std::size_t partial =
        base::utf8_partial_tail(std::string_view(pending_).substr(start_, until - start_));
    if (until - start_ > partial) until -= partial;
    std::string out;
    start_ = redact_into(out, std::string_view(pending_).substr(0, cut), secret_, start_, until);
    scanned_ = start_;
    emit(base::decode_output_line(out));
}

void OutputLines::feed(std::string_view bytes, const Emit& emit) {
    pending_.append(bytes);
    for (;;) {
        const std::size_t line_end = pending_.find('\n', scanned_);
        if (line_end != std::string::npos && line_end - start_ < limit_) {
            std::string_view line(pending_.data() + start_, line_end + 1 - start_);
            emit(base::decode_output_line(redact_secret(line, secret_)));
            start_ = scanned_ = line_end + 1;
            continue;
        }
        if (pending_.size() - start_ < limit_) {
            scanned_ = pending_.size();
            break;
        }
        // A piece of the limit: what could begin a token that runs past the cut stays.
        const std::size_t cut = start_ + limit_;
        emit_piece(cut, cut - (secret_.empty() ? 0 : secret_.size() - 1), emit);
    }
    // Keeps the buffer at one piece and a read.
    if (start_ > 0) {
        pending_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
}

void OutputLines::finish(const Emit& emit) {
    if (start_ < pending_.size()) emit_piece(pending_.size(), pending_.size(), emit);
    pending_.clear();
    start_ = scanned_ = 0;
}

void record_game_output_line(ReadyWatch& watch, std::string_view line) {
    if (line.size() > kReadyLineLimit || !watch.waiting.load()) return;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (!watch.is_ready || !watch.is_ready(line)) return;
    if (!watch.waiting.exchange(false)) return;
    if (watch.notify) watch.notify(fmt::format("ready:{} · ModernFix 초기 로딩 완료", watch.name));
}

GameOutcome classify_game_exit(const Result<platform::ExitStatus>& status) {
    if (!status) return {false, fmt::format("게임 프로세스 대기 실패: {}", status.error().message)};
    if (status->success()) return {true, "게임을 정상 종료했습니다. (종료 코드 0)"};
    // Ended by a signal: the shell's convention, 128 and the signal's number.
    const int code = status->signalled ? 128 + status->signal : status->code;
    return {false, fmt::format("Minecraft가 종료 코드 {}로 종료되었습니다. 실행 로그를 확인해 주세요.", code)};
}

namespace {

// One game's readers and exit waiter. Every handler runs on the run's strand.
class GameRun : public std::enable_shared_from_this<GameRun> {
  public:
    struct Reader {
        asio::posix::stream_descriptor pipe;
        OutputLines lines;
        std::array<char, kOutputReadBuffer> buffer{};
        bool done = false;
    };

    GameRun(asio::any_io_executor executor, platform::ChildProcess child, std::shared_ptr<GameLog> log,
            const std::string& token, std::shared_ptr<ReadyWatch> watch, GameExitHooks hooks,
            std::chrono::milliseconds grace)
        : strand_(asio::make_strand(executor)),
          readers_{Reader{asio::posix::stream_descriptor(strand_, child.stdout_pipe().release()), OutputLines(token)},
                   Reader{asio::posix::stream_descriptor(strand_, child.stderr_pipe().release()), OutputLines(token)}},
          exit_(strand_, ::fcntl(child.exit_fd(), F_DUPFD_CLOEXEC, 3)),
          grace_timer_(strand_),
          grace_(grace),
          child_(std::move(child)),
          log_(std::move(log)),
          watch_(std::move(watch)),
          hooks_(std::move(hooks)) {}

    void start() {
        auto self = shared_from_this();
        asio::dispatch(strand_, [self] {
            for (auto& reader : self->readers_) self->read(reader);
            self->exit_.async_wait(asio::posix::stream_descriptor::wait_read,
                                   [self](const boost::system::error_code&) { self->on_exit(); });
        });
    }

  private:
    void read(Reader& reader) {
        auto self = shared_from_this();
        reader.pipe.async_read_some(asio::buffer(reader.buffer),
                                    [self, &reader](const boost::system::error_code& error, std::size_t n) {
                                        self->on_read(reader, error, n);
                                    });
    }

    void on_read(Reader& reader, const boost::system::error_code& error, std::size_t n) {
        auto emit = [this](std::string line) {
            if (watch_) record_game_output_line(*watch_, line);
            log_->write(line);
        };
        if (n > 0) reader.lines.feed(std::string_view(reader.buffer.data(), n), emit);
        if (!error && !stopping_) {
            read(reader);
            return;
        }
        // The end of the pipe, a read error or our close after the grace period.
        reader.lines.finish(emit);
        reader.done = true;
        boost::system::error_code ignored;
        reader.pipe.close(ignored);
        maybe_close_run();
    }

    void on_exit() {
        status_ = child_.wait();
        if (watch_) watch_->waiting.store(false);
        watch_.reset();
        if (hooks_.game_gone) hooks_.game_gone();
        exited_ = true;
        if (maybe_close_run()) return;
        // A process the game started may keep the pipes open: read what comes within the grace
        // period, then stop reading.
        auto self = shared_from_this();
        grace_timer_.expires_after(grace_);
        grace_timer_.async_wait([self](const boost::system::error_code& error) {
            if (error == asio::error::operation_aborted) return;
            self->stopping_ = true;
            boost::system::error_code ignored;
            for (auto& reader : self->readers_) reader.pipe.cancel(ignored);
        });
    }

    bool maybe_close_run() {
        if (!exited_ || closed_ || !readers_[0].done || !readers_[1].done) return false;
        closed_ = true;
        grace_timer_.cancel();
        const GameOutcome outcome = classify_game_exit(*status_);
        log_->write_exit(outcome.message);
        if (hooks_.run_closed) hooks_.run_closed(outcome);
        return true;
    }

    asio::strand<asio::any_io_executor> strand_;
    std::array<Reader, 2> readers_;
    asio::posix::stream_descriptor exit_;
    asio::steady_timer grace_timer_;
    std::chrono::milliseconds grace_;
    platform::ChildProcess child_;
    std::shared_ptr<GameLog> log_;
    std::shared_ptr<ReadyWatch> watch_;
    GameExitHooks hooks_;
    std::optional<Result<platform::ExitStatus>> status_;
    bool exited_ = false;
    bool stopping_ = false;  // the grace period is over
    bool closed_ = false;
};

}  // namespace

void watch_game(asio::any_io_executor executor, platform::ChildProcess child, std::shared_ptr<GameLog> log,
                std::string token, std::shared_ptr<ReadyWatch> watch, GameExitHooks hooks,
                std::chrono::milliseconds grace) {
    std::make_shared<GameRun>(std::move(executor), std::move(child), std::move(log), token, std::move(watch),
                              std::move(hooks), grace)
        ->start();
}

}  // namespace varuno::launch
