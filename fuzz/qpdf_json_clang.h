// Forced into the files that include qpdf's headers, in the clang build only.
//
// qpdf's JSON.hh gives a class nested in `JSON` a std::vector<JSON> member
// and a defaulted virtual destructor. Clang instantiates the C++20 constexpr
// destructor of that vector there, while `JSON` is still incomplete, and
// fails; g++ waits. Declaring the destructor's specialisation before the
// header and defining it right after it lets clang through; the definition
// is libstdc++'s own body.
#ifndef NUVREL_FUZZ_QPDF_JSON_CLANG_H_
#define NUVREL_FUZZ_QPDF_JSON_CLANG_H_

#include <vector>

class JSON;
template <>
constexpr std::vector<JSON>::~vector() noexcept;

#include <qpdf/JSON.hh>

template <>
constexpr std::vector<JSON>::~vector() noexcept {
  std::_Destroy(this->_M_impl._M_start, this->_M_impl._M_finish, this->_M_get_Tp_allocator());
}

#endif  // NUVREL_FUZZ_QPDF_JSON_CLANG_H_
