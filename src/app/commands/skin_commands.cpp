#include "app/commands/skin_commands.hpp"

#include "accounts/accounts.hpp"
#include "app/account_services.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "platform/files.hpp"
#include "skins/skin_view.hpp"
#include "storage/store.hpp"

namespace varuno::app {

namespace {

FileFilter skin_filter() { return {std::string(skins::kSkinFilterName), std::string(skins::kPngExtension)}; }

}  // namespace

Result<std::optional<skins::SkinImage>> account_skin_body(Core& core, std::string_view id) {
    const skins::SkinViewContext context{core.storage, core.http_options, skins::official_skin_endpoints(),
                                         core.guard_lock, core.protecting_data};
    return skins::account_skin(context, id);
}

Status check_skin_account(const Core& core, std::string_view id) {
    if (auto refusal = data_guard_message(core)) return fail(*refusal);
    VARUNO_TRY(accounts, storage::list_accounts(core.storage));
    for (const auto& account : accounts) {
        if (account.id != id) continue;
        if (account.kind != accounts::kMicrosoftKind || account.signed_out)
            return fail(std::string(skins::kSkinNeedsSignIn));
        return {};
    }
    return fail(std::string(skins::kSkinAccountNotFound));
}

Result<std::optional<skins::SkinDraft>> choose_account_skin_body(Core& core, AppHandle& app, std::string_view id) {
    VARUNO_CHECK(check_skin_account(core, id));
    VARUNO_TRY(picked, app.choose_file(skins::kChooseSkinTitle, skin_filter()));
    if (!picked) return std::optional<skins::SkinDraft>{};
    VARUNO_CHECK(check_skin_account(core, id));
    VARUNO_TRY(draft, skins::review_skin_png(core.skin_reviews, id, *picked));
    return std::optional<skins::SkinDraft>(std::move(draft));
}

Result<std::optional<skins::SkinDraft>> choose_skin_preview_body(AppHandle& app) {
    VARUNO_TRY(picked, app.choose_file(skins::kChoosePreviewTitle, skin_filter()));
    if (!picked) return std::optional<skins::SkinDraft>{};
    VARUNO_TRY(checked, skins::check_skin_png(*picked));
    return std::optional<skins::SkinDraft>(skins::SkinDraft{"", skins::draft_filename(*picked), checked.skin});
}

Result<std::string> apply_account_skin_body(Core& core, std::string_view id, std::string_view draft,
                                            std::string_view variant, bool consent) {
    if (!consent) return fail(std::string(skins::kSkinConsentMissing));
    VARUNO_CHECK(check_skin_account(core, id));
    auto pending = core.skin_reviews.find(std::string(draft));
    if (!pending) return fail(std::string(skins::kUnknownDraft));
    if (pending->account_id != id) return fail(std::string(skins::kDraftOfOtherAccount));
    if (!skins::is_skin_variant(variant)) return fail(std::string(skins::kChooseVariant));
    const auto form = skins::skin_upload_form(variant, pending->bytes, skins::new_upload_boundary());

    auto work = core.data_work_lock->try_acquire();
    if (!work) return fail(std::string(skins::kUploadBusy));
    // Waits on the blocking pool while a Microsoft sign-in runs.
    auto sign_in = core.sign_in_lock->acquire();
    VARUNO_TRY(refreshed, refresh_account_token(core, id));
    VARUNO_CHECK(skins::upload_skin(core.http_options, skins::official_skin_endpoints().upload,
                                    refreshed.access_token, form));
    const bool local = skins::refresh_local_skin(core.storage, id, refreshed.account.uuid, pending->bytes).has_value();
    core.skin_reviews.remove(std::string(draft));
    return std::string(local ? skins::kSkinChanged : skins::kSkinChangedCacheStale);
}

Status save_skin_preview_body(AppHandle& app, std::string_view image) {
    VARUNO_TRY(bytes, skins::check_preview_png(image));
    VARUNO_TRY(picked, app.save_file(skins::kSavePreviewTitle, skins::kPreviewFileName,
                                     {std::string(skins::kPngFilterName), std::string(skins::kPngExtension)}));
    if (!picked) return {};
    return platform::write_whole_file(*picked, bytes);
}

void register_skin_commands(Dispatcher& d) {
    constexpr bool kBlocking = true;
    d.add("account_skin", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(skin, account_skin_body(*core, id));
        return to_json_text(skin);
    }, kBlocking);
    d.add("choose_account_skin", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(draft, choose_account_skin_body(*core, c.app(), id));
        return to_json_text(draft);
    }, kBlocking);
    d.add("choose_skin_preview", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(draft, choose_skin_preview_body(c.app()));
        return to_json_text(draft);
    }, kBlocking);
    d.add("apply_account_skin", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(draft, c.args.text("draft"));
        VARUNO_TRY(variant, c.args.text("variant"));
        VARUNO_TRY(consent, c.args.flag("consent"));
        VARUNO_TRY(text, apply_account_skin_body(*core, id, draft, variant, consent));
        return to_json_text(text);
    }, kBlocking);
    d.add("save_skin_preview", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(image, c.args.text("image"));
        VARUNO_CHECK(save_skin_preview_body(c.app(), image));
        return null_json();
    }, kBlocking);
}

}  // namespace varuno::app
