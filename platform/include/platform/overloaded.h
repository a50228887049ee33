#pragma once
// Visitor of several lambdas for std::visit: overloaded{[](A) {...}, [](B) {...}}.

namespace platform {

template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

}  // namespace platform
