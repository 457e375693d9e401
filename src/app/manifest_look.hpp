#pragma once
// A play's or server start's look at the official manifest, run beside the checks that read its
// version document: while the stored document (checked by its stored SHA-1) serves the Java and
// file checks at once, the look asks the host whether it is still the listed one. Until it
// answers, the job only reads: its first fetch or installation waits for the answer, a few
// seconds at most in all.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "minecraft/version_manifest.hpp"

namespace varuno::app {

class Core;

// The failure code of a step that stopped because the manifest lists another document than the
// one it read: the job's checks run again on the listed one.
inline constexpr std::string_view kDocumentReplacedCode = "VERSION_DOCUMENT_REPLACED";

class ManifestLook {
  public:
    // Started when `version_id` is an official version whose document is stored and checks;
    // that document is then kept for the job's steps, and the job's fetches and installations
    // wait for the look (JobControl::confirm_document). None otherwise: the steps ask the host
    // themselves, one after another. The look is side work of Core: Core's end stops it (as a
    // cancel of the job does) and waits for it.
    static std::unique_ptr<ManifestLook> start(const std::shared_ptr<Core>& core,
                                               std::string_view version_id,
                                               const downloads::JobControlPtr& control);

    ManifestLook(const ManifestLook&) = delete;
    ManifestLook& operator=(const ManifestLook&) = delete;
    // The job does not wait for the look: one whose host fell silent finishes beside the game
    // (or ends with Core), and what it stores serves the next play.
    ~ManifestLook();

    // Its answer, once it has one, its host has said nothing for kQuietHostAfter, or
    // minecraft::kManifestWaitAtMost has passed since it started (a cancel of the job ends the
    // wait): false
    // when the stored document serves (it is the listed one, or the host gave no usable answer
    // in time: the job then starts offline); true when the manifest lists another, which is
    // then kept for the job's steps in its place.
    Result<bool> finish();

    struct State;

  private:
    ManifestLook() = default;
    std::string id_;
    downloads::JobControlPtr control_;
    std::shared_ptr<State> state_;
};

}  // namespace varuno::app
