#include "remote/WebResources.h"

namespace remote {

extern const WebResource kWebResources[];
extern const std::size_t kWebResourceCount;

const WebResource* FindWebResource(std::string_view path) {
    if (path == "/")
        path = "/index.html";
    for (std::size_t i = 0; i < kWebResourceCount; ++i)
        if (kWebResources[i].path == path)
            return &kWebResources[i];
    return nullptr;
}

}  // namespace remote
