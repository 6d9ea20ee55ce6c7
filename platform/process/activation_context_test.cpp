/*
 * Checks that unusable requests give the invalid handle and that scoped activations nest and
 * unwind on the calling thread.
 */
#include "platform/process/activation_context.h"

#include <gtest/gtest.h>

#include "platform/process/module.h"
#include "platform/system/system.h"

namespace qvk::process {
namespace {

TEST(ActivationContextTest, ComesFromAModulesManifestAndNests) {
  // The test module carries no manifest, nor does a missing file.
  ACTCTXW request;
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpResourceName = 2;
  request.lpSource = text::ToUtf16((OwnModuleFolder() / "qvk_test_module.so").string());
  EXPECT_EQ(CreateActCtxW(request), InvalidActCtx());
  request.lpSource = u"/nowhere/none.so";
  EXPECT_EQ(CreateActCtxW(request), InvalidActCtx());
  // Without the flag the request is turned down before any module is loaded, hence the parameter
  // error.
  request.dwFlags = 0;
  EXPECT_EQ(CreateActCtxW(request), InvalidActCtx());
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);

  // Plain locals serve here because activation only stores their addresses; they must not go to
  // ReleaseActCtx, which deletes.
  ActivationContext first{u"a", 2, {1}}, second{u"b", 2, {2}};
  EXPECT_EQ(CurrentActCtx(), nullptr);
  {
    ScopedActCtx outer(&first);
    EXPECT_EQ(CurrentActCtx(), &first);
    {
      ScopedActCtx inner(&second);
      EXPECT_EQ(CurrentActCtx(), &second);
    }
    EXPECT_EQ(CurrentActCtx(), &first);
    ScopedActCtx none(InvalidActCtx());  // nothing activated
    EXPECT_EQ(CurrentActCtx(), &first);
  }
  EXPECT_EQ(CurrentActCtx(), nullptr);
  // The stack is empty again, so cookie 7 matches no depth.
  EXPECT_FALSE(DeactivateActCtx(0, 7));
}

}  // namespace
}  // namespace qvk::process
