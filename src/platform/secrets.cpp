#include "platform/secrets.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace varuno::platform {

namespace {

// Items match by these two attributes whichever program made them.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.varuno.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// What one call left behind, shared with the thread that made it.
template <class T>
struct Outcome {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    Result<T> result = fail(std::string(kSecretStoreTimedOut));
};

Failure store_failure(GError* error) {
    // Only the time limit cancels; a call that shared a cancelled D-Bus connection attempt ends
    // the same way.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return Failure(std::string(kSecretStoreTimedOut));
    }
    Failure f(error && error->message ? error->message : "secret store error");
    if (error) g_error_free(error);
    return f;
}

// Runs a libsecret call on a thread of its own and waits at most `timeout`. libsecret waits on
// D-Bus (and on prompts) without a limit of its own; when the time is up the call is cancelled
// and left to finish alone, so the caller never hangs on it.
template <class T>
Result<T> bounded(std::chrono::milliseconds timeout,
                  std::function<Result<T>(GCancellable*)> call) {
    auto outcome = std::make_shared<Outcome<T>>();
    GCancellable* cancellable = g_cancellable_new();
    g_object_ref(cancellable);
    std::thread([outcome, cancellable, call = std::move(call)] {
        Result<T> r = call(cancellable);
        g_object_unref(cancellable);
        std::lock_guard lock(outcome->mutex);
        outcome->result = std::move(r);
        outcome->done = true;
        outcome->done_cv.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    const bool finished = outcome->done_cv.wait_for(lock, timeout, [&] { return outcome->done; });
    if (!finished) g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (!finished) return fail(std::string(kSecretStoreTimedOut));
    return std::move(outcome->result);
}

// Matching items that are locked get unlocked (through the store's prompt); a locked keyring
// otherwise reads as if the item were missing.
Status unlock_matching(const std::string& service, const std::string& user, GCancellable* cancellable) {
    GError* error = nullptr;
    SecretService* store = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, &error);
    if (!store) return std::unexpected(store_failure(error));
    GHashTable* attributes =
        secret_attributes_build(schema(), "service", service.c_str(), "username", user.c_str(), nullptr);
    GList* items = secret_service_search_sync(store, schema(), attributes, SECRET_SEARCH_ALL, cancellable, &error);
    g_hash_table_unref(attributes);
    Status result;
    if (error) {
        result = std::unexpected(store_failure(error));
    } else {
        GList* locked = nullptr;
        for (GList* it = items; it; it = it->next)
            if (secret_item_get_locked(SECRET_ITEM(it->data))) locked = g_list_append(locked, it->data);
        if (locked) {
            const gint unlocked = secret_service_unlock_sync(store, locked, cancellable, nullptr, &error);
            if (error)
                result = std::unexpected(store_failure(error));
            else if (unlocked < static_cast<gint>(g_list_length(locked)))
                result = fail(std::string(kSecretStoreLocked));
            g_list_free(locked);
        }
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(store);
    return result;
}

}  // namespace

Result<std::optional<std::string>> SecretStore::read(std::string_view service,
                                                     std::string_view user) const {
    return bounded<std::optional<std::string>>(
        timeout_, [service = std::string(service), user = std::string(user)](
                      GCancellable* cancellable) -> Result<std::optional<std::string>> {
            VARUNO_CHECK(unlock_matching(service, user, cancellable));
            GError* error = nullptr;
            gchar* secret = secret_password_lookup_sync(schema(), cancellable, &error, "service",
                                                        service.c_str(), "username", user.c_str(),
                                                        nullptr);
            if (error) return std::unexpected(store_failure(error));
            if (!secret) return std::optional<std::string>();
            std::string text(secret);
            secret_password_free(secret);
            return std::optional<std::string>(std::move(text));
        });
}

Status SecretStore::write(std::string_view service, std::string_view user,
                          std::string_view secret) const {
    auto r = bounded<bool>(
        timeout_, [service = std::string(service), user = std::string(user),
                   secret = std::string(secret)](GCancellable* cancellable) -> Result<bool> {
            GError* error = nullptr;
            const std::string label = service + " " + user;
            const gboolean ok = secret_password_store_sync(
                schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), cancellable,
                &error, "service", service.c_str(), "username", user.c_str(), nullptr);
            if (!ok) return std::unexpected(store_failure(error));
            return true;
        });
    if (!r) return std::unexpected(std::move(r).error());
    return {};
}

Result<bool> SecretStore::remove(std::string_view service, std::string_view user) const {
    return bounded<bool>(timeout_, [service = std::string(service), user = std::string(user)](
                                       GCancellable* cancellable) -> Result<bool> {
        VARUNO_CHECK(unlock_matching(service, user, cancellable));
        GError* error = nullptr;
        const gboolean removed = secret_password_clear_sync(
            schema(), cancellable, &error, "service", service.c_str(), "username", user.c_str(),
            nullptr);
        if (error) return std::unexpected(store_failure(error));
        return removed != FALSE;
    });
}

}  // namespace varuno::platform
