// GraphDocument: the names of the attribute domains, and the values of attributes.
#include "GraphDocument.h"

#include <cassert>
#include <climits>

namespace qrun {

const char *domainName(Domain domain) {
  switch (domain) {
  case Domain::Graph:
    return "graph";
  case Domain::Node:
    return "node";
  case Domain::Edge:
    return "edge";
  case Domain::All:
    return "all";
  }
  return "all";
}

bool domainNamed(std::string_view name, Domain &domain) {
  for (const Domain d : {Domain::Graph, Domain::Node, Domain::Edge, Domain::All})
    if (name == domainName(d)) {
      domain = d;
      return true;
    }
  return false;
}

std::size_t ElementValues::find(std::size_t id) const {
  if (id < ids.size() && ids[id] == id)
    return id;
  const auto at = std::lower_bound(ids.begin(), ids.end(), id);
  return at != ids.end() && *at == id ? static_cast<std::size_t>(at - ids.begin()) : npos;
}

bool ElementValues::insert(std::size_t id, std::string *value) {
  assert(id < UINT_MAX && "element ids are unsigned ints");
  const auto carrier = static_cast<unsigned int>(id);
  std::size_t at = ids.size();
  if (!ids.empty() && ids.back() >= carrier) {
    // Out of order: rare, the readers give increasing ids.
    const auto found = std::lower_bound(ids.begin(), ids.end(), carrier);
    at = static_cast<std::size_t>(found - ids.begin());
  }
  if (value != nullptr && texts.size() < ids.size())
    texts.resize(ids.size()); // the first text: the carriers so far have empty ones
  if (at < ids.size() && ids[at] == carrier) {
    if (value != nullptr)
      texts[at] = std::move(*value);
    return false;
  }
  ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), carrier);
  if (value != nullptr || !texts.empty())
    texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(at),
                 value != nullptr ? std::move(*value) : std::string());
  ++count;
  if (texts.empty() && count >= 1024 && (count & (count - 1)) == 0)
    maybeDense();
  return true;
}

void ElementValues::maybeDense() {
  // A bit per element up to the last carrier against an unsigned int per carrier.
  const std::size_t span = std::size_t(ids.back()) + 1;
  if (span / 8 > ids.size() * sizeof(unsigned int))
    return;
  bits.assign(span, false);
  for (const unsigned int id : ids)
    bits[id] = true;
  std::vector<unsigned int>().swap(ids);
  dense = true;
}

bool ElementValues::setText(std::size_t id, std::string value) {
  if (dense) {
    // Presence only so far: back to the list, which holds texts.
    for (std::size_t k = 0; k < bits.size(); ++k)
      if (bits[k])
        ids.push_back(static_cast<unsigned int>(k));
    std::vector<bool>().swap(bits);
    dense = false;
  }
  return insert(id, &value);
}

void ElementValues::markAll(std::size_t n) {
  std::vector<unsigned int>().swap(ids);
  std::vector<std::string>().swap(texts);
  bits.assign(n, true);
  count = n;
  dense = true;
}

} // namespace qrun
