#!/usr/bin/env bash
# Builds the plug-in and the test host, installs the VST3, the image archive and the factory
# patches where Linux hosts and the plug-in look for them, and renders the demo through the
# installed VST3.
#
#     scripts/demo.sh [build-dir] [jobs]
set -euo pipefail

build_dir="${1:-build}"
jobs="${2:-$(nproc)}"

cmake --build "$build_dir" --parallel "$jobs" --target Vellix_VST3 vellixhost vellix_image_archive

# VST3 hosts on Linux look in ~/.vst3.
vst3_folder="$HOME/.vst3"
mkdir -p "$vst3_folder"
rm -rf "$vst3_folder/Vellix.vst3"
cp -R "$build_dir/Vellix_artefacts/Release/VST3/Vellix.vst3" "$vst3_folder/"
echo "Installed $vst3_folder/Vellix.vst3"

# The plug-in's factory data folder (gui/Paths): $XDG_DATA_HOME when it is an absolute path,
# else ~/.local/share, then Zandrel/Vellix.
if [[ "${XDG_DATA_HOME:-}" == /* ]]; then
    data_home="${XDG_DATA_HOME%/}"
else
    data_home="$HOME/.local/share"
fi
data_folder="$data_home/Zandrel/Vellix"
mkdir -p "$data_folder"
cp "$build_dir/data.cpt5" "$data_folder/data.cpt5.tmp"
mv -f "$data_folder/data.cpt5.tmp" "$data_folder/data.cpt5"
echo "Installed $data_folder/data.cpt5"

# The loose pictures some switches read straight from disk go into Images/ beside it.
images_folder="$data_folder/Images"
(cd "$build_dir/artwork/loose" && find . -type f -name '*.png' -print0) |
    while IFS= read -r -d '' picture; do
        mkdir -p "$images_folder/$(dirname "$picture")"
        cp "$build_dir/artwork/loose/$picture" "$images_folder/$picture.tmp"
        mv -f "$images_folder/$picture.tmp" "$images_folder/$picture"
    done
echo "Installed $(find "$build_dir/artwork/loose" -type f -name '*.png' | wc -l) loose pictures in $images_folder"

# Factory patches go into the factory patch folder beside it; user patches are never touched.
patch_folder="$data_folder/Patches"
mkdir -p "$patch_folder"
for patch in resources/patches/*.xml; do
    cp "$patch" "$patch_folder/.install.tmp"
    mv -f "$patch_folder/.install.tmp" "$patch_folder/$(basename "$patch")"
done
echo "Installed $(ls resources/patches/*.xml | wc -l) factory patches in $patch_folder"

# The user patch folder, where Save As offers to write: it must exist for the first save.
mkdir -p "$data_folder/User Patches"

# The library file only indexes the patch files (their metadata lives in the files): without
# it the next instance scans the folders again and finds the patches just installed.
rm -f "$data_folder/UPB_md_lib.xml"

echo "Rendering the demo through the installed VST3:"
"$build_dir/tools/vellixhost/vellixhost" demo "$vst3_folder/Vellix.vst3" "$build_dir/demo/vellix-demo.wav"
