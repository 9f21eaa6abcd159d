#include "core/copy/pdf_optional_content.h"

#include <qpdf/QPDF.hh>

#include <exception>
#include <map>
#include <set>

namespace nuvrel {
namespace {

// Far more layers than any real document has; the rest are left out of the
// copy's list (and shown, as a reader shows a layer it is not told of).
constexpr int kMaxGroups = 1 << 16;
// The layers panel's order nests its groups; no real one runs deep.
constexpr int kMaxOrderDepth = 32;

// The source's groups that the copy's pages use, to their copies.
using Groups = std::map<QPDFObjGen, QPDFObjectHandle>;

const QPDFObjectHandle* copy_of(const Groups& groups, QPDFObjectHandle item) {
  if (!item.isIndirect()) return nullptr;
  const auto at = groups.find(item.getObjGen());
  return at == groups.end() ? nullptr : &at->second;
}

// The copies of the groups `array` lists, in its order.
QPDFObjectHandle groups_in(QPDFObjectHandle array, const Groups& groups) {
  QPDFObjectHandle out = QPDFObjectHandle::newArray();
  for (int i = 0; array.isArray() && i < array.getArrayNItems() && i < kMaxGroups; ++i) {
    if (const QPDFObjectHandle* group = copy_of(groups, array.getArrayItem(i))) out.appendItem(*group);
  }
  return out;
}

// The layers panel's order of the groups, nested as in the source; its
// labels (text of the source's) stay behind.
QPDFObjectHandle order_of(QPDFObjectHandle array, const Groups& groups, int depth) {
  QPDFObjectHandle out = QPDFObjectHandle::newArray();
  if (depth > kMaxOrderDepth) return out;
  for (int i = 0; array.isArray() && i < array.getArrayNItems() && i < kMaxGroups; ++i) {
    QPDFObjectHandle item = array.getArrayItem(i);
    if (item.isArray()) {
      QPDFObjectHandle inner = order_of(item, groups, depth + 1);
      if (inner.getArrayNItems() > 0) out.appendItem(inner);
    } else if (const QPDFObjectHandle* group = copy_of(groups, item)) {
      out.appendItem(*group);
    }
  }
  return out;
}

// A name, or an array of names, as it stands; anything else is null.
QPDFObjectHandle names(QPDFObjectHandle value) {
  if (value.isName()) return QPDFObjectHandle::newName(value.getName());
  if (!value.isArray()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle out = QPDFObjectHandle::newArray();
  for (int i = 0; i < value.getArrayNItems() && i < kMaxGroups; ++i) {
    QPDFObjectHandle item = value.getArrayItem(i);
    if (item.isName()) out.appendItem(QPDFObjectHandle::newName(item.getName()));
  }
  return out;
}

void put(QPDFObjectHandle dict, const char* key, QPDFObjectHandle value) {
  if (value.isNull() || (value.isArray() && value.getArrayNItems() == 0)) return;
  dict.replaceKey(key, value);
}

// The default configuration's states for the groups the copy keeps.
QPDFObjectHandle default_configuration(QPDFObjectHandle source, const Groups& groups) {
  QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
  if (!source.isDictionary()) return out;
  if (QPDFObjectHandle base = source.getKey("/BaseState");
      base.isNameAndEquals("/ON") || base.isNameAndEquals("/OFF") || base.isNameAndEquals("/Unchanged")) {
    out.replaceKey("/BaseState", QPDFObjectHandle::newName(base.getName()));
  }
  put(out, "/ON", groups_in(source.getKey("/ON"), groups));
  put(out, "/OFF", groups_in(source.getKey("/OFF"), groups));
  put(out, "/Locked", groups_in(source.getKey("/Locked"), groups));
  put(out, "/Intent", names(source.getKey("/Intent")));
  put(out, "/Order", order_of(source.getKey("/Order"), groups, 0));
  QPDFObjectHandle radio = QPDFObjectHandle::newArray();
  QPDFObjectHandle radio_source = source.getKey("/RBGroups");
  for (int i = 0; radio_source.isArray() && i < radio_source.getArrayNItems() && i < kMaxGroups; ++i) {
    if (QPDFObjectHandle set = groups_in(radio_source.getArrayItem(i), groups); set.getArrayNItems() > 0) {
      radio.appendItem(set);
    }
  }
  put(out, "/RBGroups", radio);
  // Usage by event: a layer shown only when printed, or at some zoom.
  QPDFObjectHandle usage = QPDFObjectHandle::newArray();
  QPDFObjectHandle usage_source = source.getKey("/AS");
  for (int i = 0; usage_source.isArray() && i < usage_source.getArrayNItems() && i < kMaxGroups; ++i) {
    QPDFObjectHandle entry = usage_source.getArrayItem(i);
    if (!entry.isDictionary() || !entry.getKey("/Event").isName()) continue;
    QPDFObjectHandle kept = groups_in(entry.getKey("/OCGs"), groups);
    if (kept.getArrayNItems() == 0) continue;
    QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
    copy.replaceKey("/Event", QPDFObjectHandle::newName(entry.getKey("/Event").getName()));
    copy.replaceKey("/OCGs", kept);
    put(copy, "/Category", names(entry.getKey("/Category")));
    usage.appendItem(copy);
  }
  put(out, "/AS", usage);
  return out;
}

QPDFObjectHandle properties_of(QPDF& pdf) {
  QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
  return properties.isDictionary() ? properties : QPDFObjectHandle::newNull();
}

}  // namespace

bool has_optional_content(QPDF& source) {
  try {
    QPDFObjectHandle properties = properties_of(source);
    if (properties.isNull()) return false;
    QPDFObjectHandle groups = properties.getKey("/OCGs");
    return groups.isArray() && groups.getArrayNItems() > 0;
  } catch (const std::exception&) {
    return true;  // what cannot be read may hide anything
  }
}

void carry_optional_content(QPDF& source, QPDF& out) {
  QPDFObjectHandle properties = properties_of(source);
  if (properties.isNull()) return;
  // The groups the copied pages reach are copied already, and copying one
  // again gives that copy: a group no copied page uses is copied anew, is
  // left out here and, reachable from nothing, stays out of the file.
  std::set<QPDFObjGen> used;
  for (QPDFObjectHandle object : out.getAllObjects()) {
    if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/OCG")) used.insert(object.getObjGen());
  }
  if (used.empty()) return;
  Groups groups;
  QPDFObjectHandle listed = properties.getKey("/OCGs");
  for (int i = 0; listed.isArray() && i < listed.getArrayNItems() && i < kMaxGroups; ++i) {
    QPDFObjectHandle group = listed.getArrayItem(i);
    if (!group.isIndirect() || !group.isDictionary()) continue;
    QPDFObjectHandle copy = out.copyForeignObject(group);
    if (used.contains(copy.getObjGen())) groups.emplace(group.getObjGen(), copy);
  }
  if (groups.empty()) return;
  QPDFObjectHandle carried = QPDFObjectHandle::newDictionary();
  carried.replaceKey("/OCGs", groups_in(listed, groups));
  carried.replaceKey("/D", default_configuration(properties.getKey("/D"), groups));
  out.getRoot().replaceKey("/OCProperties", carried);
}

}  // namespace nuvrel
