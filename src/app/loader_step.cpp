#include "app/loader_step.hpp"

#include "app/core.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "loaders/install_loader.hpp"

namespace varuno::app {

downloads::TaskOutcome install_instance_loader(Core& core, const instances::Instance& instance,
                                               std::string_view job_id, downloads::JobControl& control) {
    const loaders::LoaderInstallation installation{*core.web_client,
                                                   core.data_root(),
                                                   *core.downloads,
                                                   *core.install_lock,
                                                   core.java_probes,
                                                   &core.storage,
                                                   custom_versions::load_custom_version};
    return loaders::install_loader(installation, loaders::loader_roads(), instance, job_id, control);
}

}  // namespace varuno::app
