#pragma once
// A play's look at the official manifest, run beside the checks that read its version document:
// while the stored document (checked by its stored SHA-1) serves the Java and file checks at
// once, the look asks the host whether it is still the listed one.

#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "base/result.hpp"
#include "downloads/job_control.hpp"
#include "instances/instance_record.hpp"
#include "minecraft/version_json.hpp"

namespace varuno::app {

class Core;

class ManifestLook {
  public:
    // Started when the instance's version is an official one whose document is stored and
    // checks; that document is then kept for the job's steps. None otherwise: the steps ask the
    // host themselves, one after another.
    static std::unique_ptr<ManifestLook> start(const std::shared_ptr<Core>& core,
                                               const instances::Instance& instance,
                                               const downloads::JobControlPtr& control);

    ManifestLook(const ManifestLook&) = delete;
    ManifestLook& operator=(const ManifestLook&) = delete;
    // Waits for the look (a cancel of the job ends it).
    ~ManifestLook();

    // Whether the look has its answer already.
    bool done() const;
    // Its answer: false when the stored document is the listed one; true when the manifest
    // lists another, which is then stored and kept for the job's steps in its place.
    Result<bool> finish();

  private:
    ManifestLook() = default;
    std::string id_;
    downloads::JobControlPtr control_;
    std::future<Result<std::optional<minecraft::VersionJson>>> answer_;
    std::thread thread_;
};

}  // namespace varuno::app
