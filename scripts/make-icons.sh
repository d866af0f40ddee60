#!/usr/bin/env bash
# Regenerates the PNG icons and pictures of ui/ from the SVG drawings in scripts/icons
# and the loading animation from scripts/make-loading-gif.py. Needs g++, Qt 5 (Gui, Svg)
# and python3; the outputs are committed, so a normal build does not run this.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
src=$here/scripts/icons
ui=$here/ui
tool=$(mktemp -d)/kxrendericons
trap 'rm -rf "$(dirname "$tool")"' EXIT
g++ -std=c++17 -O1 -fPIC "$here/scripts/kxrendericons.cpp" -o "$tool" \
    $(pkg-config --cflags --libs Qt5Svg Qt5Gui)

# drawing  resource  width  height
manifest=(
  arrow.svg              arrow.png                9   5
  btn_return.svg         btn_return.png          15  15
  btn_return_dark.svg    btn_return_dark.png     15  15
  btn_return_dis.svg     btn_return_dis.png      15  15
  btn_return_dis_dark.svg btn_return_dis_dark.png 15  15
  btn_order.svg          btn_order.png           15  12
  btn_order_dark.svg     btn_order_dark.png      15  12
  search.svg             search.png              12  13
  search_dark.svg        search_dark.png         12  13
  close.svg              close.png               16  16
  menu_check.svg         menu_check.png          12  12
  new.svg                new.png                 16  16
  new_note.svg           new_note.png            40  40
  new_folder.svg         new_folder.png          40  40
  new_temp.svg           new_temp.png            40  40
  add.svg                add.png                 74  74
  add_hover.svg          add_hover.png           74  74
  no_note.svg            no_note.png            456 305
  folder_page.svg        folder.png             456 305
  ico_folder.svg         ico/folder.png          44  44
  note_e.svg             ico/note_e.png          44  44
  tree_doc.svg           tree_doc.png            44  44
  tree_doc_hover.svg     tree_doc_hover.png      44  44
  tree_share.svg         tree_share.png          44  44
  tree_share_hover.svg   tree_share_hover.png    44  44
  tree_mshare.svg        tree_mshare.png         44  44
  tree_mshare_hover.svg  tree_mshare_hover.png   44  44
  tree_trash.svg         tree_trash.png          44  44
  tree_trash_hover.svg   tree_trash_hover.png    44  44
  treebranch.svg         treebranch.png          10  10
  treebranchopen.svg     treebranchopen.png      10  10
  treebranchh.svg        treebranchh.png         10  10
  treebranchopenh.svg    treebranchopenh.png     10  10
  unread.svg             unread.png              10  10
)
args=()
for ((i = 0; i < ${#manifest[@]}; i += 4)); do
  args+=("$src/${manifest[i]}" "$ui/${manifest[i+1]}" "${manifest[i+2]}" "${manifest[i+3]}")
done
mkdir -p "$ui/ico"
"$tool" "${args[@]}"
python3 "$here/scripts/make-loading-gif.py" "$ui/loading.gif"
echo "icons written to $ui"
