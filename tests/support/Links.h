// Junctions and symbolic links for the cases that need one, made on the machine the
// case runs against. The simulated machine plants them. Windows makes a junction with
// FSCTL_SET_REPARSE_POINT (a mount-point buffer) and a file's link with
// CreateSymbolicLinkW. Wine 8 makes neither (the control answers 50; CreateSymbolicLinkW
// answers TRUE and makes nothing), so under Wine each is a Unix symbolic link made with
// /bin/ln, which Wine shows as a folder with the reparse attribute (a file's link as a
// plain file). Every link made is taken away as a link when the object goes, before the
// scratch folder is (the shell under Wine would follow it).
#pragma once
#include <string>
#include <vector>

#include "ContractEnv.h"

namespace contract {

class Links {
 public:
  explicit Links(Env& env) : env_(env) {}
  ~Links();
  Links(const Links&) = delete;
  Links& operator=(const Links&) = delete;

  // A junction at `link` (which must not exist) to the existing folder `target`.
  bool Junction(const std::wstring& link, const std::wstring& target);
  // A file's symbolic link at `link` to the file `target`.
  bool FileLink(const std::wstring& link, const std::wstring& target);
  // Takes the link away as a link, never what it points at; true when it is gone.
  bool Remove(const std::wstring& link);

 private:
  bool Make(const std::wstring& link, const std::wstring& target, bool folder);
  Env& env_;
  std::vector<std::wstring> made_;
};

}  // namespace contract
