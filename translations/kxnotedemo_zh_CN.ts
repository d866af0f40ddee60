<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>KXDemoLoginDialog</name>
    <message>
        <source>Log in to kxNote</source>
        <translation>登录 kxNote</translation>
    </message>
    <message>
        <source>The demo service knows the accounts alice and bob.</source>
        <translation>演示服务中有账户 alice 和 bob。</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Account:</source>
        <translation>账户：</translation>
    </message>
</context>
<context>
    <name>KXDemoWindow</name>
    <message>
        <source>Switch anyway</source>
        <translation>仍然切换</translation>
    </message>
    <message>
        <source>Quit anyway</source>
        <translation>仍然退出</translation>
    </message>
    <message>
        <source>Stay</source>
        <translation>留下</translation>
    </message>
    <message>
        <source>Unsaved changes</source>
        <translation>未保存的更改</translation>
    </message>
    <message>
        <source>The note you are editing could not be saved to the note service, so the latest changes would be lost.</source>
        <translation>正在编辑的笔记无法保存到笔记服务，最近的更改将会丢失。</translation>
    </message>
    <message>
        <source>Stay to keep the text on the page; it is saved as soon as the service answers again.</source>
        <translation>留下可保留页面中的文字；服务恢复应答后会立即保存。</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>Log in as &amp;Another User...</source>
        <translation>以其他用户登录(&amp;A)...</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>退出(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>语言(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Keyboard Shortcuts</source>
        <translation>键盘快捷键(&amp;K)</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>键盘快捷键</translation>
    </message>
    <message>
        <source>The keys are also shown in the menus and tool tips.</source>
        <translation>菜单和工具提示中也会显示这些按键。</translation>
    </message>
    <message>
        <source>New note in the folder shown</source>
        <translation>在当前文件夹中新建笔记</translation>
    </message>
    <message>
        <source>New folder in the folder selected in the tree</source>
        <translation>在目录树所选文件夹中新建文件夹</translation>
    </message>
    <message>
        <source>Share the selected note (your own notes)</source>
        <translation>共享所选笔记（仅限自己的笔记）</translation>
    </message>
    <message>
        <source>Rename the selected folder (a note is renamed in its page)</source>
        <translation>重命名所选文件夹（笔记在其页面中重命名）</translation>
    </message>
    <message>
        <source>Delete the selected folder or note (asks first)</source>
        <translation>删除所选文件夹或笔记（先确认）</translation>
    </message>
    <message>
        <source>Search in the list shown</source>
        <translation>在当前列表中搜索</translation>
    </message>
    <message>
        <source>Leave the search</source>
        <translation>退出搜索</translation>
    </message>
    <message>
        <source>Back to the previous folder</source>
        <translation>返回上一个文件夹</translation>
    </message>
    <message>
        <source>Move in the list; the note opens when you stop</source>
        <translation>在列表中移动；停下时打开笔记</translation>
    </message>
    <message>
        <source>Open the folder, or go into the note&apos;s page</source>
        <translation>打开文件夹，或进入笔记页面</translation>
    </message>
    <message>
        <source>Tree, toolbar, list and page in turn</source>
        <translation>依次切换目录树、工具栏、列表和页面</translation>
    </message>
</context>
</TS>
