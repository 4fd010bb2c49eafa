// The host's calling conventions, checked at the machine level: a small assembly shim loads EAX,
// EDX and ECX, pushes the stack parameters in the order a caller pushes them, fills EBX, ESI, EDI
// and EBP with sentinels, calls, and reports the result register, the bytes the callee left on
// the stack and whether the sentinels survived. Recording callbacks in assembly show what the
// plug-in puts where when it calls the host. Neither side relies on the compiler's attributes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "abi/host_abi.hpp"
#include "host/host.hpp"
#include "plugin/catalogue.hpp"
#include "tests/wine/support/plugin.hpp"

extern "C" {
// RawCall(fn, regs[3] = EAX EDX ECX, pushes (pushed in array order), count, out[3] = EAX, bytes
// left on the stack, 1 when EBX ESI EDI EBP were preserved).
void RawCall(const void* fn, const std::uint32_t* regs, const std::uint32_t* pushes, std::uint32_t count,
             std::int32_t* out);
// A register-convention callback with three stack parameters (AddAction): records EAX, EDX, ECX
// and the stack slots from the one nearest the stack pointer outwards, and removes them.
void RecordThreeStack();
// A callback with only register parameters (SetVariable, InterfaceAccess): records, returns
// RecordResult in EAX.
void RecordRegistersOnly();
struct RecordedCall {
    std::uint32_t eax, edx, ecx, stack0, stack1, stack2;
};
extern RecordedCall RecordedCalls[16];
extern std::uint32_t RecordedCount;
extern std::uint32_t RecordResult;
}

asm(R"(
    .text
    .globl _RawCall
_RawCall:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, RawSavedEsp
    movl 20(%esp), %eax
    movl %eax, RawFn
    movl 28(%esp), %esi
    movl 32(%esp), %ecx
    xorl %ebx, %ebx
1:  cmpl %ecx, %ebx
    jae 2f
    pushl (%esi,%ebx,4)
    incl %ebx
    jmp 1b
2:  movl RawSavedEsp, %eax
    movl 24(%eax), %eax
    movl 4(%eax), %edx
    movl 8(%eax), %ecx
    movl (%eax), %eax
    movl $0x11111111, %ebx
    movl $0x22222222, %esi
    movl $0x33333333, %edi
    movl $0x44444444, %ebp
    call *RawFn
    movl %eax, RawResult
    movl RawSavedEsp, %eax
    subl %esp, %eax
    movl %eax, RawLeft
    xorl %eax, %eax
    cmpl $0x11111111, %ebx
    jne 3f
    cmpl $0x22222222, %esi
    jne 3f
    cmpl $0x33333333, %edi
    jne 3f
    cmpl $0x44444444, %ebp
    jne 3f
    movl $1, %eax
3:  movl RawSavedEsp, %esp
    movl 36(%esp), %edx
    movl %eax, 8(%edx)
    movl RawResult, %eax
    movl %eax, (%edx)
    movl RawLeft, %eax
    movl %eax, 4(%edx)
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _RecordThreeStack
_RecordThreeStack:
    pushl %esi
    movl _RecordedCount, %esi
    andl $15, %esi
    imull $24, %esi, %esi
    addl $_RecordedCalls, %esi
    movl %eax, (%esi)
    movl %edx, 4(%esi)
    movl %ecx, 8(%esi)
    movl 8(%esp), %eax
    movl %eax, 12(%esi)
    movl 12(%esp), %eax
    movl %eax, 16(%esi)
    movl 16(%esp), %eax
    movl %eax, 20(%esi)
    incl _RecordedCount
    popl %esi
    ret $12

    .globl _RecordRegistersOnly
_RecordRegistersOnly:
    pushl %esi
    movl _RecordedCount, %esi
    andl $15, %esi
    imull $24, %esi, %esi
    addl $_RecordedCalls, %esi
    movl %eax, (%esi)
    movl %edx, 4(%esi)
    movl %ecx, 8(%esi)
    incl _RecordedCount
    popl %esi
    movl _RecordResult, %eax
    ret

    .data
    .balign 4
RawSavedEsp: .long 0
RawFn: .long 0
RawResult: .long 0
RawLeft: .long 0
    .text
)");

RecordedCall RecordedCalls[16];
std::uint32_t RecordedCount = 0;
std::uint32_t RecordResult = 0;

namespace {

std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }
template <typename F> const void* Code(F* f) { return reinterpret_cast<const void*>(f); }

struct Outcome {
    std::uint32_t eax;
    std::int32_t left;
    bool preserved;
};

Outcome Call(const void* fn, std::uint32_t eax, std::uint32_t edx, std::uint32_t ecx,
             std::vector<std::uint32_t> pushes = {}) {
    const std::uint32_t regs[3] = {eax, edx, ecx};
    std::int32_t out[3] = {0, 0, 0};
    RawCall(fn, regs, pushes.data(), static_cast<std::uint32_t>(pushes.size()), out);
    return {static_cast<std::uint32_t>(out[0]), out[1], out[2] == 1};
}

// A callee that pops nothing and one that clobbers EBX: the shim must see both.
extern "C" __attribute__((cdecl, noinline)) int CdeclOne(int) { return 7; }
extern "C" void ClobberEbx();
asm(".globl _ClobberEbx\n_ClobberEbx:\n  movl $5, %ebx\n  ret\n");

TEST(CallingConvention, ShimSeesUnbalancedStacksAndClobberedRegisters) {
    Outcome o = Call(Code(&CdeclOne), 0, 0, 0, {1, 2});
    EXPECT_EQ(o.eax, 7u);
    EXPECT_EQ(o.left, 8) << "a cdecl callee leaves its two parameters";
    EXPECT_TRUE(o.preserved);
    o = Call(Code(&ClobberEbx), 0, 0, 0);
    EXPECT_FALSE(o.preserved);
}

// ---- The plug-in's entry points, called in the register convention.

TEST(CallingConvention, PlugInEntryPointsTakeRegistersThenStackAndPopTheStack) {
    ASSERT_NE(PlugIn(), nullptr);
    nb::HostStr title = nullptr, author = nullptr, hint = nullptr;
    Outcome o = Call(Entry<const void*>("nbInitPlugIn"), 0x1234, Word(&title), Word(&author), {Word(&hint)});
    EXPECT_EQ(o.left, 0);
    EXPECT_TRUE(o.preserved);
    ASSERT_TRUE(title && author && hint);
    EXPECT_STREQ(title, "Vizorno [2011.02]");
    EXPECT_STREQ(author, "Vizorno Project");
    EXPECT_STREQ(hint, "Magnifier Plugin.");
    GlobalFree(title), GlobalFree(author), GlobalFree(hint);

    for (const char* name : {"nbRegisterScriptProcessor", "nbRegisterInterfaceAccess", "nbRegisterStreamAccess"}) {
        SCOPED_TRACE(name);
        o = Call(Entry<const void*>(name), 0, 0xDEAD, 0xBEEF);
        EXPECT_EQ(o.left, 0);
        EXPECT_TRUE(o.preserved);
    }
}

TEST(CallingConvention, PlugInCallsAddActionWithRegistersAndThreeStackSlots) {
    ASSERT_NE(PlugIn(), nullptr);
    RecordedCount = 0;
    Outcome o = Call(Entry<const void*>("nbRegisterPlugIn"), Word(Code(&RecordThreeStack)), 0, 0,
                     {Word(Code(&RecordRegistersOnly))});
    EXPECT_EQ(o.left, 0);
    EXPECT_TRUE(o.preserved);
    ASSERT_EQ(RecordedCount, vz::plugin::kCatalogue.size()) << "SetVariable must not be called here";
    for (std::size_t i = 0; i < vz::plugin::kCatalogue.size(); ++i) {
        const auto& want = vz::plugin::kCatalogue[i];
        const RecordedCall& got = RecordedCalls[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(static_cast<std::int32_t>(got.eax), want.id);
        EXPECT_STREQ(reinterpret_cast<const char*>(got.edx), want.name);
        EXPECT_STREQ(reinterpret_cast<const char*>(got.ecx), want.hint);
        EXPECT_EQ(got.stack0 & 0xFF, want.paramCount) << "the count lies nearest the stack pointer";
        EXPECT_EQ(static_cast<std::int32_t>(got.stack1), want.lastKindIndex);
        const auto* kinds = reinterpret_cast<const std::uint8_t*>(got.stack2);
        ASSERT_NE(kinds, nullptr);
        for (int k = 0; k <= want.lastKindIndex; ++k) EXPECT_EQ(kinds[k], want.kinds[k]);
    }
}

// ---- nbhost's callbacks, in both kinds.

class HostCallbacks : public ::testing::Test {
protected:
    HostCallbacks() : host(out, err) {}
    std::ostringstream out, err;
    vz::host::Host host;
};

TEST_F(HostCallbacks, RegisterKindReadsRegistersThenTheStack) {
    const std::uint8_t kinds[2] = {1, 6};
    // Pushed left to right: kinds, last index, count (its high bytes are noise a byte ignores).
    Outcome o = Call(Code(&vz::host::Callbacks::AddAction), 9, Word("Act"), Word("A hint"),
                     {Word(kinds), 1, 0xABCDEF02});
    EXPECT_EQ(o.left, 0);
    EXPECT_TRUE(o.preserved);
    o = Call(Code(&vz::host::Callbacks::SetVariable), Word("[V]"), Word("value"), 0xDEAD);
    EXPECT_EQ(o.left, 0);
    EXPECT_TRUE(o.preserved);
    nb::HostStr s = nullptr;
    o = Call(Code(&vz::host::Callbacks::InterfaceAccess), nb::kAccessCanAttach, Word(&s), 0xDEAD);
    EXPECT_EQ(o.left, 0);
    EXPECT_TRUE(o.preserved);
    EXPECT_EQ(o.eax & 0xFF, 1u);
    host.blocks().Release(s);

    ASSERT_EQ(host.catalogue().size(), 1u);
    const auto& row = host.catalogue()[0];
    EXPECT_EQ(row.id, 9);
    EXPECT_EQ(row.name, "Act");
    EXPECT_EQ(row.hint, "A hint");
    EXPECT_EQ(row.kinds, (std::vector<std::uint8_t>{1, 6}));
    EXPECT_EQ(row.lastKindIndex, 1);
    EXPECT_EQ(row.paramCount, 2);
    EXPECT_EQ(host.variables().Get("[V]"), "value");
}

TEST_F(HostCallbacks, StdcallKindReadsTheStackAndPopsIt) {
    const std::uint8_t kinds[1] = {1};
    // Pushed right to left: the first parameter lies nearest the stack pointer.
    Outcome o = Call(Code(&vz::host::Callbacks::AddActionStdcall), 0xDEAD, 0xDEAD, 0xDEAD,
                     {0xFFFFFF01, 0, Word(kinds), Word("Hint"), Word("Name"), 4});
    EXPECT_EQ(o.left, 0);
    EXPECT_TRUE(o.preserved);
    o = Call(Code(&vz::host::Callbacks::SetVariableStdcall), 0, 0, 0, {Word("v2"), Word("[W]")});
    EXPECT_EQ(o.left, 0);
    nb::HostStr s = nullptr;
    o = Call(Code(&vz::host::Callbacks::InterfaceAccessStdcall), 0, 0, 0, {Word(&s), nb::kAccessCanAttach});
    EXPECT_EQ(o.left, 0);
    EXPECT_TRUE(o.preserved);
    EXPECT_EQ(o.eax & 0xFF, 1u);
    host.blocks().Release(s);

    ASSERT_EQ(host.catalogue().size(), 1u);
    const auto& row = host.catalogue()[0];
    EXPECT_EQ(row.id, 4);
    EXPECT_EQ(row.name, "Name");
    EXPECT_EQ(row.hint, "Hint");
    EXPECT_EQ(row.kinds, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(row.paramCount, 1);
    EXPECT_EQ(host.variables().Get("[W]"), "v2");
}

// ---- A fixture plug-in of each kind, through nbhost.

struct KindCase {
    const char* file;
    vz::host::PlugInKind kind;
    const char* hint;
};

// The case by its file: CTest names a parameterised test by what this prints, and the raw bytes
// would hold pointers that change with every link.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.file;
}

class FixtureKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(FixtureKinds, InformationCatalogueActionAndMessage) {
    std::ostringstream out, err;
    {
        vz::host::Host host(out, err);
        ASSERT_TRUE(host.Load(GetParam().file)) << err.str();
        EXPECT_EQ(host.kind(), GetParam().kind);
        EXPECT_EQ(host.title(), "Fixture");
        EXPECT_EQ(host.author(), "Vizorno tests");
        EXPECT_EQ(host.hint(), GetParam().hint);
        ASSERT_EQ(host.catalogue().size(), 3u);
        EXPECT_EQ(host.catalogue()[1].name, "FixEcho");
        EXPECT_EQ(host.catalogue()[1].kinds, (std::vector<std::uint8_t>{1, 6}));
        EXPECT_EQ(host.catalogue()[1].paramCount, 2);
        EXPECT_EQ(host.variables().Get("[FixMessages]"), "1") << "run mode entered after start-up";

        EXPECT_TRUE(host.RunAction(host.catalogue()[1], {"echoed", "[Out]"}));
        EXPECT_EQ(host.variables().Get("[Out]"), "echoed");
        EXPECT_TRUE(host.SendMessageCode(nb::kMessageActivated));
        EXPECT_EQ(host.variables().Get("[FixMessages]"), "1 4");
        host.Shutdown();
        EXPECT_EQ(host.variables().Get("[FixMessages]"), "1 4 2");
        EXPECT_TRUE(host.Report()) << err.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FixtureKinds,
                         ::testing::Values(KindCase{"FixtureRegister.nbp", vz::host::PlugInKind::Register, "register"},
                                           KindCase{"FixtureStdcall.nbp", vz::host::PlugInKind::Stdcall, "stdcall"}),
                         [](const auto& info) {
                             return std::string(info.param.kind == vz::host::PlugInKind::Register ? "Register"
                                                                                                  : "Stdcall");
                         });

// ---- Floating point: a Pascal-built host runs with exceptions unmasked, and its words must be
// intact after the library loads and after every entry point.

TEST(FloatingPoint, HostWordsSurviveLoadingAndEveryEntryPoint) {
    // A copy, so the library's start-up code runs again under the host's words.
    ASSERT_TRUE(CopyFileA("Vizorno.nbp", "VizornoFpuCopy.nbp", FALSE));
    std::ostringstream out, err;
    {
        vz::host::Host host(out, err);
        ASSERT_TRUE(host.Load("VizornoFpuCopy.nbp")) << err.str();
        const vz::forms::FpuWords now = vz::forms::ReadFpuWords();
        EXPECT_EQ(now.x87 & 0x1F3F, vz::host::kPascalHostFpuWords.x87);
        EXPECT_EQ(now.mxcsr & 0xFFC0, vz::host::kPascalHostFpuWords.mxcsr);
        host.Shutdown();
        EXPECT_TRUE(host.Report()) << err.str();
    }
    DeleteFileA("VizornoFpuCopy.nbp");
}

} // namespace
