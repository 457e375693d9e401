# Writes the notices folder embedded into the program: the launcher's licence, its earlier
# licence, and the component notices gathered from the licence files of what it links and
# bundles. Run as: cmake -DSOURCE_DIR=... -DOUT_DIR=... -P third_party_notices.cmake

set(components
  "GTK 3|libgtk-3-0"
  "WebKitGTK 4.1|libwebkit2gtk-4.1-0"
  "JavaScriptCore GTK 4.1|libjavascriptcoregtk-4.1-0"
  "libsoup 3|libsoup-3.0-0"
  "GLib|libglib2.0-0"
  "SQLite|libsqlite3-0"
  "libcurl|libcurl4"
  "OpenSSL|libssl3"
  "libzip|libzip4"
  "zlib|zlib1g"
  "RE2|libre2-9"
  "fmt|libfmt9"
  "Brotli|libbrotli1"
  "libsodium|libsodium23"
  "libpng|libpng16-16"
  "libsecret|libsecret-1-0"
  "JSON for Modern C++|nlohmann-json3-dev"
  "Boost|libboost1.81-dev"
  "GCC runtime libraries|libstdc++6")
set(bundled react react-dom scheduler lucide-react wouter skinview3d skinview-utils three)

set(text "Varuno - third-party notices\n\n")
string(APPEND text "Varuno contains or links the components listed below. The licence and notice texts of "
  "these components follow; each component remains under its own licence.\n\n")
foreach(entry ${components})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 package)
  set(file /usr/share/doc/${package}/copyright)
  if(EXISTS ${file})
    file(READ ${file} body)
    string(APPEND text "================================================================\n"
      "${name} (Debian package ${package})\n"
      "================================================================\n\n${body}\n")
  endif()
endforeach()
foreach(package ${bundled})
  set(file ${SOURCE_DIR}/frontend/node_modules/${package}/LICENSE)
  set(manifest ${SOURCE_DIR}/frontend/node_modules/${package}/package.json)
  if(NOT EXISTS ${file} AND EXISTS ${manifest})
    # A package without a licence file (public-domain dedications) is named with its licence.
    file(READ ${manifest} json)
    string(JSON licence ERROR_VARIABLE missing GET "${json}" license)
    if(NOT missing)
      string(APPEND text "================================================================\n"
        "${package} (npm package, part of the embedded front end)\n"
        "================================================================\n\nLicence: ${licence}\n\n")
    endif()
  elseif(EXISTS ${file})
    file(READ ${file} body)
    string(APPEND text "================================================================\n"
      "${package} (npm package, part of the embedded front end)\n"
      "================================================================\n\n${body}\n")
  endif()
endforeach()

file(MAKE_DIRECTORY ${OUT_DIR})
file(WRITE ${OUT_DIR}/third-party.txt.part "${text}")
file(RENAME ${OUT_DIR}/third-party.txt.part ${OUT_DIR}/third-party.txt)
configure_file(${SOURCE_DIR}/src/app/notices/project.txt ${OUT_DIR}/project.txt COPYONLY)
configure_file(${SOURCE_DIR}/src/app/notices/legacy.txt ${OUT_DIR}/legacy.txt COPYONLY)
