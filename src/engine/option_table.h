// The engine's own option names and what each does.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ombrel {

class TCustomFFmpeg;

using OptionHandler =
    std::function<void(TCustomFFmpeg& engine, const std::string& name, const std::string& value)>;

// The handler of an option the engine knows by name, or nullptr for names
// that go to the libraries' own option tables.
const OptionHandler* FindOptionHandler(const std::string& name);

// Every name the engine knows, in table order.
std::vector<std::string> EngineOptionNames();

}  // namespace ombrel
