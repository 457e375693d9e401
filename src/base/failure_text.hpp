#pragma once
// Library and system failures as the user reads them: a Korean sentence that names the file (or
// the service whose answer it was) first, and the library's or the system's own text kept after
// ": " as the cause. The one place where such texts are turned into sentences.

#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace varuno::base {

enum class Trouble {
    read,      // the file could not be opened or read (the system's text)
    folder,    // the folder could not be opened or listed (the system's text)
    archive,   // the archive reader refused it (libzip's text)
    document,  // the JSON reader refused it
    text,      // its characters are not what the reader expects
    answer,    // a service's answer the record reader refused; the name is the service's
};

// `sentence` with `cause` after ": "; a sentence's own closing period goes, so the two never join
// as ".: ". An empty cause leaves the sentence as it is.
std::string with_cause(std::string_view sentence, std::string_view cause);

// A failure that is already a Korean sentence of ours comes back as it is.
Failure told(Trouble trouble, std::string_view name, Failure cause);

template <class T>
Result<T> told(Trouble trouble, std::string_view name, Result<T> result) {
    if (result) return result;
    return std::unexpected(told(trouble, name, std::move(result).error()));
}

}  // namespace varuno::base
