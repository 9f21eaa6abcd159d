/*
 * Turns a list of candidate folders into one initialised table of PDFium function pointers.
 * PdfRendererSlot::run calls bind_locked under its mutex; on the first call that walks the folders
 * from the slot's search function, and bind_library loads each candidate, resolves the functions
 * by name and initialises the library. The first folder that succeeds fills bound_, and later
 * calls return that table without searching. A folder that fails only leaves its error behind,
 * which is returned if no other folder works.
 */
#include "core/pdf/pdfium_binding.h"

#include <dlfcn.h>

#include <cstdlib>

#include "core/base/utf8.h"
#include "platform/executable_path.h"

namespace nuvrel {
namespace {

constexpr const char* kLibraryFile = "libpdfium.so";

// Binds one function by name into `slot`; false when the library lacks it.
template <typename Fn>
bool bind_function(void* handle, const char* name, Fn& slot, std::string& missing) {
  // Fn is deduced from the table's member, so the cast follows the signature declared in the
  // header. dlsym checks the name alone: a wrong declaration there would still bind and misbehave
  // when called.
  slot = reinterpret_cast<Fn>(dlsym(handle, name));
  // Only the first absent name is kept, so the error names one function even if several are
  // missing.
  if (slot == nullptr && missing.empty()) missing = name;
  return slot != nullptr;
}

Result<std::unique_ptr<Pdfium>> bind_library(const std::filesystem::path& file) {
  // Never closed: PDFium keeps global state that outlives any one document.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return fail("binding {}: {}", path_display(file), why ? why : "cannot load the library");
  }
  // make_unique value-initialises the table, so its pointers start out null.
  auto api = std::make_unique<Pdfium>();
  std::string missing;
// One token gives both the symbol's name and the member, so the two cannot drift apart. The
// returned bool is dropped because `missing` carries the outcome. A function added to Pdfium needs
// its line here too, or its pointer stays null.
#define NUVREL_BIND(name) bind_function(handle, #name, api->name, missing)
  NUVREL_BIND(FPDF_InitLibrary);
  NUVREL_BIND(FPDF_GetLastError);
  NUVREL_BIND(FPDF_LoadDocument);
  NUVREL_BIND(FPDF_CloseDocument);
  NUVREL_BIND(FPDF_GetPageCount);
  NUVREL_BIND(FPDF_GetFormType);
  NUVREL_BIND(FPDFDoc_GetAttachmentCount);
  NUVREL_BIND(FPDF_LoadPage);
  NUVREL_BIND(FPDF_ClosePage);
  NUVREL_BIND(FPDF_GetPageWidthF);
  NUVREL_BIND(FPDF_GetPageHeightF);
  NUVREL_BIND(FPDFPage_GetRotation);
  NUVREL_BIND(FPDF_GetPageBoundingBox);
  NUVREL_BIND(FPDF_PageToDevice);
  NUVREL_BIND(FPDFPage_CountObjects);
  NUVREL_BIND(FPDFPage_GetObject);
  NUVREL_BIND(FPDFPageObj_GetType);
  NUVREL_BIND(FPDFPageObj_GetBounds);
  NUVREL_BIND(FPDFPageObj_GetMatrix);
  NUVREL_BIND(FPDFPageObj_GetClipPath);
  NUVREL_BIND(FPDFClipPath_CountPaths);
  NUVREL_BIND(FPDFClipPath_CountPathSegments);
  NUVREL_BIND(FPDFClipPath_GetPathSegment);
  NUVREL_BIND(FPDFPathSegment_GetPoint);
  NUVREL_BIND(FPDFImageObj_GetImageMetadata);
  NUVREL_BIND(FPDFFormObj_CountObjects);
  NUVREL_BIND(FPDFFormObj_GetObject);
  NUVREL_BIND(FPDFPage_GetAnnotCount);
  NUVREL_BIND(FPDFPage_GetAnnot);
  NUVREL_BIND(FPDFPage_CloseAnnot);
  NUVREL_BIND(FPDFAnnot_GetSubtype);
  NUVREL_BIND(FPDFAnnot_HasKey);
  NUVREL_BIND(FPDFAnnot_GetStringValue);
  NUVREL_BIND(FPDFAnnot_GetRect);
  NUVREL_BIND(FPDFAnnot_GetFlags);
  NUVREL_BIND(FPDFAnnot_GetFormFieldType);
  NUVREL_BIND(FPDFAnnot_GetFormFieldValue);
  NUVREL_BIND(FPDFAnnot_GetFormFieldName);
  NUVREL_BIND(FPDFText_LoadPage);
  NUVREL_BIND(FPDFText_ClosePage);
  NUVREL_BIND(FPDFText_CountChars);
  NUVREL_BIND(FPDFText_GetUnicode);
  NUVREL_BIND(FPDFText_GetLooseCharBox);
  NUVREL_BIND(FPDFText_GetCharBox);
  NUVREL_BIND(FPDFText_GetMatrix);
  NUVREL_BIND(FPDFText_GetCharOrigin);
  NUVREL_BIND(FPDFText_GetFontSize);
  NUVREL_BIND(FPDFBitmap_CreateEx);
  NUVREL_BIND(FPDFBitmap_Destroy);
  NUVREL_BIND(FPDFBitmap_FillRect);
  NUVREL_BIND(FPDF_RenderPageBitmap);
  NUVREL_BIND(FPDFDOC_InitFormFillEnvironment);
  NUVREL_BIND(FPDFDOC_ExitFormFillEnvironment);
  NUVREL_BIND(FORM_OnAfterLoadPage);
  NUVREL_BIND(FORM_OnBeforeClosePage);
  NUVREL_BIND(FPDF_FFLDraw);
#undef NUVREL_BIND
  // Closing is possible here because FPDF_InitLibrary has not run yet, so PDFium has set up no
  // global state.
  if (!missing.empty()) {
    dlclose(handle);
    return fail("binding {}: the library has no function {}", path_display(file), missing);
  }
  api->FPDF_InitLibrary();
  return api;
}

}  // namespace

// Codes 0 and 1 have no case of their own and take the default.
std::string pdfium_error_description(unsigned long code) {
  switch (code) {
    case 2: return "file not found or could not be opened";
    case 3: return "file not in PDF format or corrupted";
    case 4: return "password required or incorrect password";
    case 5: return "unsupported security scheme";
    case 6: return "page not found or content error";
    default: return "unknown error";
  }
}

// Call it in the same locked operation as the call that failed, since a later PDFium call may
// replace the code.
std::string pdfium_last_error(const Pdfium& pdfium) { return pdfium_error_description(pdfium.FPDF_GetLastError()); }

// Folders are not checked for existence: one without the library simply fails to load, and the
// search moves on.
std::vector<std::filesystem::path> find_pdfium_library() {
  std::vector<std::filesystem::path> folders;
  if (const char* dir = std::getenv("NUVREL_PDFIUM_DIR"); dir != nullptr) folders.emplace_back(dir);
  if (auto exe = platform::executable_path()) {
    const auto folder = exe->parent_path();
    folders.push_back(folder);
    folders.push_back(folder / "../Frameworks");
  }
  if (auto folder = platform::private_library_folder()) folders.push_back(*folder);
  if (auto checkout = platform::development_checkout()) folders.push_back(*checkout / "spike" / "pdfium" / "bin");
  return folders;
}

// The caller must hold mutex_. The pointer returned stays valid as long as the slot, since bound_
// is not reset once filled.
Result<const Pdfium*> PdfRendererSlot::bind_locked() {
  if (bound_) return bound_.get();
  // Returned as it is only when the search yields no folder.
  CoreError last = error_from_message("no pdfium library found");
  for (const auto& folder : search_()) {
    // An empty folder means the current one; a bare file name would send the
    // loader through the system's library path instead.
    auto file = folder.empty() ? std::filesystem::path(".") / kLibraryFile : folder / kLibraryFile;
    auto api = bind_library(file);
    if (api) {
      bound_ = std::move(*api);
      return bound_.get();
    }
    // Each failure replaces the one before: if three folders fail, the message tells of the third.
    last = std::move(api.error());
  }
  return std::unexpected(std::move(last).context("loading libpdfium.so (set NUVREL_PDFIUM_DIR)"));
}

PdfRendererSlot& pdf_renderer_slot() {
  // Never destroyed: the bound library stays until the process ends.
  static PdfRendererSlot* slot = new PdfRendererSlot(find_pdfium_library);
  return *slot;
}

}  // namespace nuvrel
