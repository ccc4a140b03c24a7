#pragma once
// The page's files, built into the program from remote/web/.

#include <cstddef>
#include <string_view>

namespace remote {

struct WebResource {
    std::string_view path;  // "/index.html"
    std::string_view contentType;
    std::string_view body;
};

// The file served at `path` ("/" is "/index.html"); nullptr when there is none.
const WebResource* FindWebResource(std::string_view path);

}  // namespace remote
