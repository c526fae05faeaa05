// Visiting the game's closed variants (messages, events, screens' hits): a visit either
// hands std::visit an Overloaded with one lambda a kind and no catch-all, or is an
// if-constexpr chain that ends in `else static_assert(unhandled<T>, ...)`. Either way a
// kind added to the list is a build error wherever it is not handled.
#pragma once
#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

namespace base::variant {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// False for every kind: the tail of an if-constexpr chain, which fails only where a kind
// reaches it.
template <typename T>
constexpr bool unhandled = false;

// Whether T is one of a variant's kinds: how a list of kinds names a subset of another.
template <typename T, typename Variant>
constexpr bool is_one_of = false;
template <typename T, typename... Kinds>
constexpr bool is_one_of<T, std::variant<Kinds...>> = (std::is_same_v<T, Kinds> || ...);

// Whether `holds` is true of every kind of the variant, each handed over as
// std::type_identity<Kind>: for static_asserts over a whole list.
template <typename Variant, typename Test>
constexpr bool every_kind(Test holds) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return (holds(std::type_identity<std::variant_alternative_t<I, Variant>>{}) && ...);
  }(std::make_index_sequence<std::variant_size_v<Variant>>{});
}

}  // namespace base::variant
