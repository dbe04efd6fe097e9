// Every Windows code the system names, once, under its Windows name: the Win32 error codes
// (ERROR_FILE_NOT_FOUND is err::kFileNotFound), the SetupAPI and DIFx codes, and the
// HRESULTs of the COM side. Values are Windows' own, so the logic compares and logs them
// exactly as Windows reports them. No other file states a code's number.
#pragma once
#include <cstdint>

namespace platform {

namespace err {
constexpr std::uint32_t kSuccess = 0;                     // ERROR_SUCCESS
constexpr std::uint32_t kInvalidFunction = 1;             // ERROR_INVALID_FUNCTION
constexpr std::uint32_t kFileNotFound = 2;                // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kPathNotFound = 3;                // ERROR_PATH_NOT_FOUND
constexpr std::uint32_t kAccessDenied = 5;                // ERROR_ACCESS_DENIED
constexpr std::uint32_t kInvalidHandle = 6;               // ERROR_INVALID_HANDLE
constexpr std::uint32_t kNotEnoughMemory = 8;             // ERROR_NOT_ENOUGH_MEMORY
constexpr std::uint32_t kInvalidData = 13;                // ERROR_INVALID_DATA
constexpr std::uint32_t kNoMoreFiles = 18;                // ERROR_NO_MORE_FILES
constexpr std::uint32_t kGenFailure = 31;                 // ERROR_GEN_FAILURE
constexpr std::uint32_t kSharingViolation = 32;           // ERROR_SHARING_VIOLATION
constexpr std::uint32_t kFileExists = 80;                 // ERROR_FILE_EXISTS
constexpr std::uint32_t kInvalidParameter = 87;           // ERROR_INVALID_PARAMETER
constexpr std::uint32_t kDiskFull = 112;                  // ERROR_DISK_FULL
constexpr std::uint32_t kInsufficientBuffer = 122;        // ERROR_INSUFFICIENT_BUFFER
constexpr std::uint32_t kInvalidName = 123;               // ERROR_INVALID_NAME
constexpr std::uint32_t kModNotFound = 126;               // ERROR_MOD_NOT_FOUND
constexpr std::uint32_t kProcNotFound = 127;              // ERROR_PROC_NOT_FOUND
constexpr std::uint32_t kDirNotEmpty = 145;               // ERROR_DIR_NOT_EMPTY
constexpr std::uint32_t kBadPathname = 161;               // ERROR_BAD_PATHNAME: a key path that begins with a backslash
constexpr std::uint32_t kAlreadyExists = 183;             // ERROR_ALREADY_EXISTS
constexpr std::uint32_t kMoreData = 234;                  // ERROR_MORE_DATA
constexpr std::uint32_t kNoMoreItems = 259;               // ERROR_NO_MORE_ITEMS
constexpr std::uint32_t kDirectory = 267;                 // ERROR_DIRECTORY: the name is not a folder's
constexpr std::uint32_t kPartialCopy = 299;               // ERROR_PARTIAL_COPY: modules a 32-bit caller cannot read
constexpr std::uint32_t kKeyDeleted = 1018;               // ERROR_KEY_DELETED: a handle whose key was deleted under it
constexpr std::uint32_t kChildMustBeVolatile = 1021;      // ERROR_CHILD_MUST_BE_VOLATILE
constexpr std::uint32_t kInvalidServiceControl = 1052;    // ERROR_INVALID_SERVICE_CONTROL
constexpr std::uint32_t kServiceRequestTimeout = 1053;    // ERROR_SERVICE_REQUEST_TIMEOUT
constexpr std::uint32_t kServiceAlreadyRunning = 1056;    // ERROR_SERVICE_ALREADY_RUNNING
constexpr std::uint32_t kServiceDisabled = 1058;          // ERROR_SERVICE_DISABLED
constexpr std::uint32_t kServiceDoesNotExist = 1060;      // ERROR_SERVICE_DOES_NOT_EXIST
constexpr std::uint32_t kServiceCannotAcceptCtrl = 1061;  // ERROR_SERVICE_CANNOT_ACCEPT_CTRL
constexpr std::uint32_t kServiceNotActive = 1062;         // ERROR_SERVICE_NOT_ACTIVE
constexpr std::uint32_t kServiceMarkedForDelete = 1072;   // ERROR_SERVICE_MARKED_FOR_DELETE
constexpr std::uint32_t kServiceExists = 1073;            // ERROR_SERVICE_EXISTS
constexpr std::uint32_t kDuplicateServiceName = 1078;     // ERROR_DUPLICATE_SERVICE_NAME
constexpr std::uint32_t kShutdownInProgress = 1115;       // ERROR_SHUTDOWN_IN_PROGRESS
constexpr std::uint32_t kNotAllAssigned = 1300;           // ERROR_NOT_ALL_ASSIGNED
constexpr std::uint32_t kUnknownRevision = 1305;          // ERROR_UNKNOWN_REVISION
constexpr std::uint32_t kNoSuchPrivilege = 1313;          // ERROR_NO_SUCH_PRIVILEGE
constexpr std::uint32_t kPrivilegeNotHeld = 1314;         // ERROR_PRIVILEGE_NOT_HELD
constexpr std::uint32_t kInvalidAcl = 1336;               // ERROR_INVALID_ACL
constexpr std::uint32_t kInvalidWindowHandle = 1400;      // ERROR_INVALID_WINDOW_HANDLE
constexpr std::uint32_t kCannotFindWndClass = 1407;       // ERROR_CANNOT_FIND_WND_CLASS
constexpr std::uint32_t kClassAlreadyExists = 1410;       // ERROR_CLASS_ALREADY_EXISTS
constexpr std::uint32_t kControlIdNotFound = 1421;        // ERROR_CONTROL_ID_NOT_FOUND
constexpr std::uint32_t kNoSystemResources = 1450;        // ERROR_NO_SYSTEM_RESOURCES
constexpr std::uint32_t kInstallFailure = 1603;           // ERROR_INSTALL_FAILURE
constexpr std::uint32_t kUnknownProduct = 1605;           // ERROR_UNKNOWN_PRODUCT
constexpr std::uint32_t kBadConfiguration = 1610;         // ERROR_BAD_CONFIGURATION
constexpr std::uint32_t kInvalidCommandLine = 1639;       // ERROR_INVALID_COMMAND_LINE
constexpr std::uint32_t kResourceDataNotFound = 1812;     // ERROR_RESOURCE_DATA_NOT_FOUND
constexpr std::uint32_t kResourceTypeNotFound = 1813;     // ERROR_RESOURCE_TYPE_NOT_FOUND
constexpr std::uint32_t kResourceNameNotFound = 1814;     // ERROR_RESOURCE_NAME_NOT_FOUND
constexpr std::uint32_t kSuccessRebootRequired = 3010;    // ERROR_SUCCESS_REBOOT_REQUIRED
constexpr std::uint32_t kSuccessRebootInitiated = 1641;   // ERROR_SUCCESS_REBOOT_INITIATED
// SetupAPI's codes (customer bit and facility set, so negative when read as signed).
constexpr std::uint32_t kInvalidClass = 0xE0000209u;             // ERROR_INVALID_CLASS
constexpr std::uint32_t kInfInUseByDevices = 0xE000023Du;        // ERROR_INF_IN_USE_BY_DEVICES: a device uses it
// DIFx's own codes.
constexpr std::uint32_t kDriverStoreDeleteFailed = 0xE0000247u;  // ERROR_DRIVER_STORE_DELETE_FAILED
constexpr std::uint32_t kDriverPackageNotInStore = 0xE0000302u;  // ERROR_DRIVER_PACKAGE_NOT_IN_STORE
}  // namespace err

// HRESULTs of the COM side.
namespace hr {
constexpr std::int32_t kOk = 0;                                          // S_OK
constexpr std::int32_t kFalse = 1;                                       // S_FALSE
constexpr std::int32_t kPointer = std::int32_t(0x80004003u);             // E_POINTER
constexpr std::int32_t kFail = std::int32_t(0x80004005u);                // E_FAIL
constexpr std::int32_t kOutOfMemory = std::int32_t(0x8007000Eu);         // E_OUTOFMEMORY
constexpr std::int32_t kInvalidArg = std::int32_t(0x80070057u);          // E_INVALIDARG
constexpr std::int32_t kClassNotRegistered = std::int32_t(0x80040154u);  // REGDB_E_CLASSNOTREG
constexpr std::int32_t kClassString = std::int32_t(0x800401F3u);         // CO_E_CLASSSTRING
inline bool Failed(std::int32_t h) { return h < 0; }
}  // namespace hr

}  // namespace platform
