#include "app/self_test.hpp"

#include "app/release_checks.hpp"
#include "app/snapshot.hpp"

namespace varuno::app {

Status SelfTestBackEnd::open(const std::filesystem::path& data_root) {
    VARUNO_TRY(core, Core::create(data_root));
    core_ = std::move(core);
    return {};
}

void SelfTestBackEnd::close() {
    core_.reset();
}

Result<linux_check::SnapshotView> SelfTestBackEnd::snapshot() {
    VARUNO_TRY(snapshot, load_app_snapshot(*core_));
    linux_check::SnapshotView view{std::move(snapshot.preferences), {}};
    for (const auto& instance : snapshot.instances) view.instance_ids.push_back(instance.id);
    return view;
}

Result<bool> SelfTestBackEnd::auto_update_check_gave_status() {
    VARUNO_TRY(status, auto_check_launcher_update_body(*core_));
    return status.has_value();
}

}  // namespace varuno::app
