#pragma once
// Fakes of the sign-in services on a FakeHttps: the identity platform (authorization with PKCE
// and the token endpoint), Xbox Live, XSTS and the game services; and a fake browser that
// follows the authorization address to the launcher's loopback listener.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "fakes/fake_https.hpp"

namespace varuno::fakes {

inline const std::string kAuthorizeUrl = "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize";
inline const std::string kTokenUrl = "https://login.microsoftonline.com/consumers/oauth2/v2.0/token";
inline const std::string kXboxUrl = "https://user.auth.xboxlive.com/user/authenticate";
inline const std::string kXstsUrl = "https://xsts.auth.xboxlive.com/xsts/authorize";
inline const std::string kGameLoginUrl = "https://api.minecraftservices.com/authentication/login_with_xbox";
inline const std::string kProfileUrl = "https://api.minecraftservices.com/minecraft/profile";
inline const std::string kSkinUploadUrl = "https://api.minecraftservices.com/minecraft/profile/skins";
inline const std::string kSessionProfileUrl = "https://sessionserver.mojang.com/session/minecraft/profile/";
inline const std::string kTextureBase = "https://textures.minecraft.net/texture/";

// The session server's public profile naming `skin_url`, after the properties in `before`
// (a JSON array text); served for the profile id.
void serve_session_profile(FakeHttps& https, const std::string& profile_id, const std::string& skin_url,
                           const std::string& before = "[]");

class FakeSignIn {
  public:
    FakeSignIn(FakeHttps& https, std::string client_id);

    // What the services answer; change before the request is made.
    struct Script {
        std::string profile_id = "0123456789abcdef0123456789abcdef";
        std::string name = "Steve";
        std::optional<std::string> skin_url = "http://textures.minecraft.net/texture/abc123";
        bool refresh_tokens = true;  // whether token answers carry a refresh token
        // The game services' token is padded to this many characters (real ones run to hundreds).
        std::size_t game_token_length = 0;
        // The redirect the authorization sends instead of a code, e.g. "error=access_denied".
        std::optional<std::string> redirect_query;
        // The skin upload's answer to a request with the current game-services token.
        int upload_status = 200;
        // Called as each upload arrives (the fake's lock held).
        std::function<void()> on_upload;
        // Called with its address as each request arrives, before it is answered (the fake's lock
        // not held, so it may wait or call into the launcher).
        std::function<void(const std::string& url)> on_request;
        // Answers that replace the normal one of a URL.
        std::map<std::string, FakeReply> replies;
    };
    void script(const std::function<void(Script&)>& change);

    // Every refresh token handed out, oldest first; a refresh redeems any of them once.
    std::vector<std::string> refresh_tokens() const;
    // Adds a refresh token that the token endpoint accepts (as if issued earlier).
    void grant_refresh_token(const std::string& token, const std::string& profile_id);
    // A Microsoft access token that Xbox Live accepts, for the script's profile.
    std::string issue_access_token();
    // The game services' token of the latest sign-in.
    std::string game_token() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Follows an authorization address in the background as the user's browser would.
class FakeBrowser {
  public:
    explicit FakeBrowser(platform::HttpOptions options) : options_(std::move(options)) {}
    ~FakeBrowser() { join(); }

    // A web-address opener that starts following the address and returns at once.
    std::function<Status(const std::string& url)> opener();
    // Asks for the page icon first, as browsers do.
    bool favicon_first = false;
    // Takes the address but never goes to it (the user closed the tab).
    bool abandon = false;
    // No browser can be started.
    bool unavailable = false;

    void join();
    std::vector<std::string> opened() const;
    // The status and body the listener answered the redirect with.
    int page_status() const { return page_status_; }
    const std::string& page() const { return page_; }
    int favicon_status() const { return favicon_status_; }

  private:
    void follow(std::string url);

    platform::HttpOptions options_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::thread> threads_;
    int page_status_ = 0;
    int favicon_status_ = 0;
    std::string page_;
};

}  // namespace varuno::fakes
