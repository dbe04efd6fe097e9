#!/usr/bin/env bash
# The generated batch file under Wine's own cmd: a prefix planted with what a
# small configuration document names (and a few things it must leave), the
# script run by the 64-bit cmd, then every item checked.
#   gen_batch_wine.sh PREFIX SLEEPER_EXE
set -uo pipefail
prefix=${1:?prefix}
sleeper=${2:?tarvo-sleeper.exe}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
DISPLAY=$("$(dirname "$0")/../../tools/wine-env.sh" display "$prefix") || { echo "FAIL: no display"; exit 1; }
export DISPLAY
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=$(command -v wine64)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"  # never a reg.exe of ours in the current folder

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
w() { "$wine64" "$@" 2>/dev/null | tr -d '\r'; }
has_key() { "$wine64" reg query "$1" >/dev/null 2>&1; }
has_value() { "$wine64" reg query "$1" /v "$2" >/dev/null 2>&1; }
unix() { w winepath -u "$1"; }

drive_c=$prefix/drive_c
appdata=$(unix "$(w cmd /c echo %APPDATA%)")
localappdata=$(unix "$(w cmd /c echo %LOCALAPPDATA%)")
sid=$(w reg query HKU | grep -o 'S-1-5-21-[0-9-]*$' | tail -n 1)
windir=$drive_c/windows
store=$windir/system32/DriverStore/FileRepository

# --- plant -----------------------------------------------------------------
for key in 'HKLM\SOFTWARE\Tarvo\Probe\Panel\Deep' 'HKLM\SOFTWARE\Tarvo\Other' 'HKLM\SOFTWARE\Kelby' \
           "HKU\\$sid\\Software\\TarvoProbe\\Sub" 'HKCU\Software\TarvoProbe 100%' \
           'HKLM\SYSTEM\CurrentControlSet\Hardware Profiles\Current\Software\TarvoProbe' \
           'HKCR\TarvoProbe.Document' 'HKLM\SOFTWARE\TarvoPlain\Plosk' \
           'HKLM\SOFTWARE\Kelby Technologies\Foreign Bridge'; do
  "$wine64" reg add "$key" /f >/dev/null 2>&1 || fail "could not plant $key"
done
"$wine64" reg add 'HKLM\SOFTWARE\TarvoValues' /v Level /d 3 /f >/dev/null
"$wine64" reg add 'HKLM\SOFTWARE\TarvoValues' /v Keep /d 1 /f >/dev/null
"$wine64" reg add 'HKLM\SOFTWARE\Tarvo' /v HKEY_in_a_name /d HKEY_LOCAL_MACHINE /f >/dev/null

mkdir -p "$drive_c/TarvoProbe/folder-as-file/inner" "$drive_c/TarvoProbe/tree/sub" "$drive_c/TarvoProbe/keepme" \
         "$appdata/TarvoProbe" "$localappdata/TarvoProbe/cache"
echo a >"$drive_c/TarvoProbe/a.txt"
echo r >"$drive_c/TarvoProbe/readonly.txt"
echo s >"$drive_c/TarvoProbe/stxr.txt"
echo i >"$drive_c/TarvoProbe/folder-as-file/inner/kept.txt"
echo t >"$drive_c/TarvoProbe/tree/sub/t.txt"
echo c >"$appdata/TarvoProbe/settings.xml"
echo c >"$localappdata/TarvoProbe/cache/c.bin"
w attrib +r 'C:\TarvoProbe\readonly.txt' >/dev/null

# Installed drivers: services with their images, driver keys under the device
# class keys naming published INFs, the INFs in the store, and present devices
# under Enum (the order of the listing is the order Windows gives them):
#   System class: the driver's device is present; of the two Tarvo driver keys
#     the first names an INF of another class, so the second's package goes.
#   Media class: a device without a service comes before the driver's device;
#     it is passed over as the program passes it over: the package goes.
# Besides: a package nobody uses (a star entry, without force), and a store
# folder whose INF has the published INF's size but another first line.
system='{4D36E97D-E325-11CE-BFC1-08002BE10318}'
media='{4D36E96C-E325-11CE-BFC1-08002BE10318}'
mkdir -p "$windir/system32/drivers"
inf() {  # inf FOLDER NAME CLASS FIRST-LINE [PUBLISHED]
  mkdir -p "$store/$1"
  printf '%s\r\nClassGuid=%s\r\nProvider=Tarvo\r\n' "$4" "$3" >"$store/$1/$2"
  [ -z "${5:-}" ] || cp "$store/$1/$2" "$windir/inf/$5"
}
inf tvprobe.inf_amd64_1111 tvprobe.inf "$system" '; tvprobe' oem71.inf
echo pnf >"$windir/inf/oem71.pnf"
inf tvspare.inf_amd64_2222 tvspare.inf "$system" '; tvspare' oem72.inf
inf tvprbaud.inf_amd64_3333 tvprbaud.inf "$media" '; tvprbaud' oem73.inf
inf tvother.inf_amd64_5555 tvother.inf "$media" '; tvother' oem75.inf
inf tvaaprobe.inf_amd64_0000 tvaaprobe.inf "$system" '; decoy00'
for svc in tvprobe tvprbaud; do
  echo sys >"$windir/system32/drivers/$svc.sys"
  "$wine64" reg add "HKLM\\SYSTEM\\CurrentControlSet\\Services\\$svc" /v ImagePath /t REG_EXPAND_SZ \
    /d "\\SystemRoot\\system32\\drivers\\$svc.sys" /f >/dev/null
done
classes='HKLM\SYSTEM\CurrentControlSet\Control\Class'
while read -r key id inf; do
  "$wine64" reg add "$classes\\$key" /v ProviderName /d Tarvo /f >/dev/null
  "$wine64" reg add "$classes\\$key" /v MatchingDeviceId /d "$id" /f >/dev/null
  "$wine64" reg add "$classes\\$key" /v InfPath /d "$inf" /f >/dev/null
done <<EOF
$system\\0770 pci\\ven_7c4e&dev_0100 oem75.inf
$system\\0771 pci\\ven_7c4e&dev_0101 oem71.inf
$media\\0772 hdaudio\\func_01&ven_7c4e&dev_0a99 oem73.inf
EOF
devices='HKLM\SYSTEM\CurrentControlSet\Enum\ROOT\TARVOPROBE'
while read -r n class service driver; do
  "$wine64" reg add "$devices\\$n" /v ClassGUID /d "$class" /f >/dev/null
  [ "$service" = - ] || "$wine64" reg add "$devices\\$n" /v Service /d "$service" /f >/dev/null
  [ "$driver" = - ] || "$wine64" reg add "$devices\\$n" /v Driver /d "$driver" /f >/dev/null
done <<EOF
0000 $media - -
0001 $system tvprobe $system\\0771
0002 $media tvprbaud $media\\0772
EOF

"$wine64" sc create TarvoProbeSvc binPath= 'C:\windows\system32\notepad.exe' >/dev/null 2>&1 || fail "no service"
cp "$sleeper" "$drive_c/TarvoProbe/tarvo-sleeper.exe"
"$wine64" 'C:\TarvoProbe\tarvo-sleeper.exe' 300 >/dev/null 2>&1 &
sleeper_pid=$!
for _ in $(seq 50); do grep -qi tarvo-sleeper <<<"$(w tasklist 2>/dev/null)" && break; sleep 0.2; done

# An MSI product under one of the document's upgrade codes.
cat >probe.wxs <<'EOF'
<?xml version="1.0"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
 <Product Id="{7E2D1C4B-5A69-4F38-9B07-1D2C3E4F5A6B}" UpgradeCode="{1C3A5E7F-2B4D-4F60-8A1C-3E5F7A9B0D2C}"
          Name="Tarvo Probe Panel" Version="1.0.0" Manufacturer="Tarvo" Language="1033">
  <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
  <Media Id="1" Cabinet="p.cab" EmbedCab="yes"/>
  <Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="ProgramFilesFolder"><Directory Id="D" Name="TarvoProbePanel">
   <Component Id="C" Guid="{2B3C4D5E-6F70-4182-93A4-B5C6D7E8F901}"><File Id="F" Source="payload.txt"/></Component>
  </Directory></Directory></Directory>
  <Feature Id="Main" Level="1"><ComponentRef Id="C"/></Feature>
 </Product>
</Wix>
EOF
echo payload >payload.txt
wixl -o probe.msi probe.wxs || fail "wixl"
"$wine64" msiexec /i "$(w winepath -w "$work/probe.msi")" /qn >/dev/null 2>&1 || fail "msi install"
packed_uc=F7E5A3C1D4B206F4A8C1E3F5A7B9D0C2
has_key "HKLM\\SOFTWARE\\Classes\\Installer\\UpgradeCodes\\$packed_uc" || fail "the product is not registered"

# --- run -------------------------------------------------------------------
python3 "$root/tools/gen_batch.py" --config "$here/small-config.xml" -o cleanup.bat 2>refused.txt || fail "generator"
grep -c '^refused' refused.txt | grep -qx 5 || { fail "refused lines"; cat refused.txt; }
"$wine64" cmd /c cleanup.bat >out.txt 2>&1
rc=$?
tr -d '\r' <out.txt
[ $rc -eq 0 ] || fail "script exit code $rc"
wait "$sleeper_pid" 2>/dev/null
wineserver -w 2>/dev/null || true

# --- check -----------------------------------------------------------------
gone_key() { has_key "$1" && fail "key still there: $1"; }
kept_key() { has_key "$1" || fail "key removed: $1"; }
gone_file() { [ -e "$1" ] && fail "still there: $1"; }
kept_file() { [ -e "$1" ] || fail "removed: $1"; }

gone_key 'HKLM\SOFTWARE\Tarvo\Probe'
kept_key 'HKLM\SOFTWARE\Tarvo\Other'          # foreign subkey
kept_key 'HKLM\SOFTWARE\Tarvo'                # vendor key with a subkey left
gone_key 'HKLM\SOFTWARE\Kelby'                # empty vendor key
kept_key 'HKLM\SOFTWARE\Kelby Technologies\Foreign Bridge'  # a vendor key without values keeps its subkey
gone_key "HKU\\$sid\\Software\\TarvoProbe"
gone_key 'HKCU\Software\TarvoProbe 100%'
gone_key 'HKLM\SYSTEM\CurrentControlSet\Hardware Profiles\Current\Software\TarvoProbe'
gone_key 'HKCR\TarvoProbe.Document'
kept_key 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
has_value 'HKLM\SOFTWARE\TarvoValues' Level && fail "value Level still there"
has_value 'HKLM\SOFTWARE\TarvoValues' Keep || fail "value Keep removed"
if grep -q ' 6\.2\.' <<<"$(w cmd /c ver)"; then kept_key 'HKLM\SOFTWARE\TarvoPlain\Plosk'; else gone_key 'HKLM\SOFTWARE\TarvoPlain\Plosk'; fi
gone_key 'HKLM\SYSTEM\CurrentControlSet\Services\tvprobe'

gone_file "$drive_c/TarvoProbe/a.txt"
kept_file "$drive_c/TarvoProbe/readonly.txt"        # DeleteFileW refuses it with an accepted code
kept_file "$drive_c/TarvoProbe/folder-as-file/inner/kept.txt"
kept_file "$drive_c/TarvoProbe/stxr.txt"            # a star names no file
gone_file "$appdata/TarvoProbe/settings.xml"
gone_file "$drive_c/TarvoProbe/tree"
gone_file "$localappdata/TarvoProbe"
kept_file "$drive_c/TarvoProbe/keepme"
kept_file "$windir/system32"
gone_file "$windir/system32/drivers/tvprobe.sys"

# The installed driver's package went by force; the unused one without.
gone_file "$windir/inf/oem71.inf"
gone_file "$windir/inf/oem71.pnf"
gone_file "$store/tvprobe.inf_amd64_1111"
gone_file "$windir/inf/oem72.inf"
gone_file "$store/tvspare.inf_amd64_2222"
kept_file "$windir/inf/oem75.inf"                   # its INF names another class
kept_file "$store/tvother.inf_amd64_5555"
kept_file "$store/tvaaprobe.inf_amd64_0000"         # the same size, another first line
gone_file "$windir/inf/oem73.inf"                   # a device without a service came first
gone_file "$store/tvprbaud.inf_amd64_3333"
gone_key 'HKLM\SYSTEM\CurrentControlSet\Services\tvprbaud'
gone_file "$windir/system32/drivers/tvprbaud.sys"
grep -q 'Syntax error' out.txt && fail "cmd met a line it could not parse"

grep -qi tarvo-sleeper <<<"$(w tasklist 2>/dev/null)" && fail "the process still runs"
grep -q SERVICE_NAME <<<"$(w sc query TarvoProbeSvc)" && fail "the service is still there"
has_key "HKLM\\SOFTWARE\\Classes\\Installer\\UpgradeCodes\\$packed_uc" && fail "the product is still installed"
grep -q 'msiexec /x {7E2D1C4B-5A69-4F38-9B07-1D2C3E4F5A6B} /qn' out.txt || fail "the product code was not unpacked"

# Leave the prefix as the other tests expect it.
"$wine64" reg delete 'HKLM\SOFTWARE\Tarvo' /f >/dev/null 2>&1
"$wine64" reg delete 'HKLM\SOFTWARE\Kelby Technologies' /f >/dev/null 2>&1
"$wine64" reg delete 'HKLM\SOFTWARE\TarvoValues' /f >/dev/null 2>&1
"$wine64" reg delete 'HKLM\SOFTWARE\TarvoPlain' /f >/dev/null 2>&1
for key in "$system\\0770" "$system\\0771" "$media\\0772"; do
  "$wine64" reg delete "$classes\\$key" /f >/dev/null 2>&1
done
"$wine64" reg delete "$devices" /f >/dev/null 2>&1
rm -rf "$store/tvprbaud.inf_amd64_3333" "$store/tvother.inf_amd64_5555" "$store/tvaaprobe.inf_amd64_0000" \
       "$windir/inf/oem73.inf" "$windir/inf/oem75.inf"
rm -rf "$drive_c/TarvoProbe"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every planted item is as the program leaves it"
