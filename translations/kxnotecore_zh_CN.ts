<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>KXMyNoteListViewDelegate</name>
    <message>
        <source>My Notes</source>
        <translation>我的笔记</translation>
    </message>
    <message>
        <source>[Image]</source>
        <translation>[图片]</translation>
    </message>
</context>
<context>
    <name>KXMyNoteProxyModel</name>
    <message>
        <source>No Title</source>
        <translation>无标题</translation>
    </message>
</context>
<context>
    <name>KXMyNoteViewWidget</name>
    <message>
        <source>This folder still holds folders or notes, and only an empty folder can be deleted. Move or delete what it holds first.</source>
        <translation>此文件夹中仍有文件夹或笔记，只有空文件夹才能删除。请先移走或删除其中的内容。</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>已显示 %1 条，共 %2 条</translation>
    </message>
    <message>
        <source>New Note</source>
        <translation>新建笔记</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>新建文件夹</translation>
    </message>
    <message>
        <source>From Template</source>
        <translation>从模板新建</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>移动</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>No Content</source>
        <translation>暂无内容</translation>
    </message>
    <message>
        <source>No Search Data</source>
        <translation>无搜索结果</translation>
    </message>
    <message>
        <source>Please wait later...</source>
        <translation>请稍候...</translation>
    </message>
    <message>
        <source>Move success</source>
        <translation>移动成功</translation>
    </message>
    <message>
        <source>Do you want to delete the selected file(s)?</source>
        <translation>确定要删除所选文件吗？</translation>
    </message>
    <message>
        <source>Share…</source>
        <translation>共享…</translation>
    </message>
    <message>
        <source>No exact hits — showing close matches for “%1”</source>
        <translation>没有完全匹配的结果 — 正在显示“%1”的相近结果</translation>
    </message>
    <message>
        <source>History…</source>
        <translation>历史版本…</translation>
    </message>
</context>
<context>
    <name>KXMyShareViewWidget</name>
    <message>
        <source>No Content</source>
        <translation>暂无内容</translation>
    </message>
    <message>
        <source>Manage sharing…</source>
        <translation>管理共享…</translation>
    </message>
    <message>
        <source>Stop sharing</source>
        <translation>停止共享</translation>
    </message>
    <message>
        <source>Stop sharing &quot;%1&quot; with everyone who has it? It leaves their Shared To Me lists.</source>
        <translation>要停止与所有人共享“%1”吗？它将从对方的“共享给我”列表中移除。</translation>
    </message>
    <message>
        <source>Sharing stopped</source>
        <translation>已停止共享</translation>
    </message>
    <message>
        <source>History…</source>
        <translation>历史版本…</translation>
    </message>
</context>
<context>
    <name>KXNoteCoreFrame</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
    <message>
        <source>New</source>
        <translation>新建</translation>
    </message>
    <message>
        <source>New Note</source>
        <translation>新建笔记</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>新建文件夹</translation>
    </message>
    <message>
        <source>From Template</source>
        <translation>从模板新建</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Return to the previous page</source>
        <translation>返回上一页</translation>
    </message>
    <message>
        <source>Sorting criteria for notes</source>
        <translation>笔记排序方式</translation>
    </message>
    <message>
        <source>Sort by Time</source>
        <translation>按时间排序</translation>
    </message>
    <message>
        <source>Sort by Name</source>
        <translation>按名称排序</translation>
    </message>
    <message>
        <source>No notes~</source>
        <translation>暂无笔记~</translation>
    </message>
    <message>
        <source>Folders are not Previewable</source>
        <translation>文件夹不支持预览</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>加载中...</translation>
    </message>
    <message>
        <source>Do you want to delete the selected folder and its contents?</source>
        <translation>确定删除所选文件夹及其中的内容吗？</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Ascending</source>
        <translation>升序</translation>
    </message>
    <message>
        <source>Descending</source>
        <translation>降序</translation>
    </message>
    <message>
        <source>Share…</source>
        <translation>共享…</translation>
    </message>
    <message>
        <source>Share this note (%1)</source>
        <translation>共享此笔记（%1）</translation>
    </message>
    <message>
        <source>Make a new note or folder</source>
        <translation>新建笔记或文件夹</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>My Notes with your folders, Shared To Me, My Share and Recycle Bin</source>
        <translation>我的笔记及其文件夹、与我共享、我的共享和回收站</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>Search the list shown</source>
        <translation>搜索当前列表</translation>
    </message>
    <message>
        <source>Search text</source>
        <translation>搜索文字</translation>
    </message>
    <message>
        <source>Type words and press Enter to search the list shown</source>
        <translation>输入文字并按回车键搜索当前列表</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>清除搜索</translation>
    </message>
    <message>
        <source>Clear the search text and show the whole list</source>
        <translation>清除搜索文字并显示整个列表</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>排序</translation>
    </message>
    <message>
        <source>Notes and folders</source>
        <translation>笔记和文件夹</translation>
    </message>
    <message>
        <source>The folders and notes of the folder shown</source>
        <translation>当前文件夹中的文件夹和笔记</translation>
    </message>
    <message>
        <source>Shared To Me</source>
        <translation>与我共享</translation>
    </message>
    <message>
        <source>Notes that others share with you</source>
        <translation>他人与您共享的笔记</translation>
    </message>
    <message>
        <source>My Share</source>
        <translation>我的共享</translation>
    </message>
    <message>
        <source>Notes that you share</source>
        <translation>您共享的笔记</translation>
    </message>
    <message>
        <source>Recycle Bin</source>
        <translation>回收站</translation>
    </message>
    <message>
        <source>Deleted notes and folders</source>
        <translation>已删除的笔记和文件夹</translation>
    </message>
    <message>
        <source>Note page</source>
        <translation>笔记页面</translation>
    </message>
    <message>
        <source>The selected note, to read and edit</source>
        <translation>所选笔记，可阅读和编辑</translation>
    </message>
    <message>
        <source>Make a new note in this folder</source>
        <translation>在此文件夹中新建笔记</translation>
    </message>
    <message>
        <source>Unread shares</source>
        <translation>未读共享</translation>
    </message>
    <message>
        <source>Notes shared with you that you have not read</source>
        <translation>与您共享但尚未阅读的笔记</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>共享</translation>
    </message>
    <message>
        <source>Share the note shown with other people</source>
        <translation>将当前显示的笔记共享给其他人</translation>
    </message>
</context>
<context>
    <name>KXNoteFileDialog</name>
    <message>
        <source>My File</source>
        <translation>我的文件</translation>
    </message>
    <message>
        <source>Updating directory...</source>
        <translation>正在更新目录...</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>新建文件夹</translation>
    </message>
    <message>
        <source>A folder cannot be moved into itself or one of its sub-folders.</source>
        <translation>不能将文件夹移动到其自身或其子文件夹中。</translation>
    </message>
</context>
<context>
    <name>KXNoteListViewDelegate</name>
    <message>
        <source>From </source>
        <translation>来自 </translation>
    </message>
    <message>
        <source>read</source>
        <translation>已读</translation>
    </message>
    <message>
        <source>all read</source>
        <translation>全部已读</translation>
    </message>
    <message>
        <source>unread</source>
        <translation>未读</translation>
    </message>
    <message>
        <source>%1/%2 read</source>
        <translation>%1/%2 已读</translation>
    </message>
    <message numerus="yes">
        <source>%n people</source>
        <translation>
            <numerusform>%n 人</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>KXNoteShareDialog</name>
    <message>
        <source>That person or this note is no longer there. Close this window, refresh the list and try again.</source>
        <translation>该用户或这篇笔记已不存在。请关闭此窗口，刷新列表后重试。</translation>
    </message>
    <message>
        <source>The note service did not accept this request. Choose someone other than yourself and try again.</source>
        <translation>笔记服务未接受此请求。请选择除您本人以外的其他人后重试。</translation>
    </message>
    <message>
        <source>Your sign-in has ended. Log in again, then share the note.</source>
        <translation>您的登录已失效。请重新登录后再共享笔记。</translation>
    </message>
    <message>
        <source>The note service could not store the change. Try again in a moment.</source>
        <translation>笔记服务未能保存此更改。请稍后重试。</translation>
    </message>
    <message>
        <source>The note service sent an answer that cannot be read. Try again in a moment.</source>
        <translation>笔记服务返回了无法识别的应答。请稍后重试。</translation>
    </message>
    <message>
        <source>The note service cannot be reached (Code-%1). Check the connection and try again.</source>
        <translation>无法连接笔记服务（代码 %1）。请检查网络连接后重试。</translation>
    </message>
    <message>
        <source>Can view</source>
        <translation>可查看</translation>
    </message>
    <message>
        <source>Can edit</source>
        <translation>可编辑</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>已读</translation>
    </message>
    <message>
        <source>Not read yet</source>
        <translation>未读</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>共享</translation>
    </message>
    <message>
        <source>Share this note with people you choose.</source>
        <translation>将此笔记共享给您选择的人。</translation>
    </message>
    <message>
        <source>Share &quot;%1&quot; with people you choose.</source>
        <translation>将“%1”共享给您选择的人。</translation>
    </message>
    <message>
        <source>Find people</source>
        <translation>查找用户</translation>
    </message>
    <message>
        <source>Name or account</source>
        <translation>姓名或账号</translation>
    </message>
    <message>
        <source>Shared with</source>
        <translation>已共享给</translation>
    </message>
    <message>
        <source>Stop sharing</source>
        <translation>停止共享</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Choose a person in the list first.</source>
        <translation>请先在列表中选择一个人。</translation>
    </message>
    <message>
        <source>Stop sharing this note with %1? The note leaves their Shared To Me list.</source>
        <translation>要停止与 %1 共享此笔记吗？笔记将从对方的“共享给我”列表中移除。</translation>
    </message>
    <message>
        <source>Shared with %1, who can edit it.</source>
        <translation>已共享给 %1，对方可以编辑。</translation>
    </message>
    <message>
        <source>Shared with %1, who can view it.</source>
        <translation>已共享给 %1，对方可以查看。</translation>
    </message>
    <message>
        <source>%1 can now edit this note.</source>
        <translation>%1 现在可以编辑此笔记。</translation>
    </message>
    <message>
        <source>%1 can now only view this note.</source>
        <translation>%1 现在只能查看此笔记。</translation>
    </message>
    <message>
        <source>Stopped sharing with %1.</source>
        <translation>已停止与 %1 共享。</translation>
    </message>
    <message>
        <source>There is nobody to share with yet.</source>
        <translation>暂时没有可以共享的人。</translation>
    </message>
    <message>
        <source>Nobody matches &quot;%1&quot;.</source>
        <translation>没有与“%1”匹配的人。</translation>
    </message>
    <message>
        <source>Not shared with anyone yet</source>
        <translation>尚未共享给任何人</translation>
    </message>
    <message>
        <source>Shared with (%1)</source>
        <translation>已共享给（%1）</translation>
    </message>
    <message>
        <source>Permission to give</source>
        <translation>要授予的权限</translation>
    </message>
    <message>
        <source>People found</source>
        <translation>找到的用户</translation>
    </message>
    <message>
        <source>Permission of the chosen person</source>
        <translation>所选用户的权限</translation>
    </message>
    <message>
        <source>The note service is not available right now. Try again in a moment.</source>
        <translation>笔记服务暂时不可用，请稍后再试。</translation>
    </message>
</context>
<context>
    <name>KXNoteTreeWidget</name>
    <message>
        <source>My Notes</source>
        <translation>我的笔记</translation>
    </message>
    <message>
        <source>Shared To Me</source>
        <translation>与我共享</translation>
    </message>
    <message>
        <source>My Share</source>
        <translation>我的共享</translation>
    </message>
    <message>
        <source>Recycle Bin</source>
        <translation>回收站</translation>
    </message>
    <message>
        <source>New Note</source>
        <translation>新建笔记</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>新建文件夹</translation>
    </message>
    <message>
        <source>From Template</source>
        <translation>从模板新建</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>移动</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>The service sent more folders than the tree can hold; it shows the first ones.</source>
        <translation>服务发送的文件夹超出了目录树能容纳的上限；目录树只显示最先收到的文件夹。</translation>
    </message>
</context>
<context>
    <name>KXNoteUpdateThread</name>
    <message>
        <source>Loading folders… %1 of %2</source>
        <translation>正在加载文件夹… %1 / %2</translation>
    </message>
    <message>
        <source>Loading folders… %1</source>
        <translation>正在加载文件夹… %1</translation>
    </message>
</context>
<context>
    <name>KXNoteViewWidget</name>
    <message>
        <source>The note service cannot be reached.</source>
        <translation>无法连接笔记服务。</translation>
    </message>
    <message>
        <source>The note service did not answer in time.</source>
        <translation>笔记服务未及时响应。</translation>
    </message>
    <message>
        <source>The secure connection to the note service failed.</source>
        <translation>与笔记服务的安全连接失败。</translation>
    </message>
    <message>
        <source>The note service sent an answer that is too large.</source>
        <translation>笔记服务返回的内容过大。</translation>
    </message>
    <message>
        <source>The note service&apos;s answer could not be read.</source>
        <translation>无法读取笔记服务的应答。</translation>
    </message>
    <message>
        <source>The note service refused the sign-in.</source>
        <translation>笔记服务拒绝了登录。</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>加载中...</translation>
    </message>
    <message>
        <source>Error~</source>
        <translation>出错了~</translation>
    </message>
    <message>
        <source>Get user information error...</source>
        <translation>获取用户信息失败...</translation>
    </message>
    <message>
        <source>Operation succeeds.</source>
        <translation>操作成功。</translation>
    </message>
    <message>
        <source>User authentication failed, Code-%1</source>
        <translation>用户认证失败，错误码-%1</translation>
    </message>
    <message>
        <source>File name error.</source>
        <translation>文件名错误。</translation>
    </message>
    <message>
        <source>User authentication failed, please refresh the file list.</source>
        <translation>用户认证失败，请刷新文件列表。</translation>
    </message>
    <message>
        <source>Data not exist</source>
        <translation>数据不存在</translation>
    </message>
    <message>
        <source>Current folder content is not empty.</source>
        <translation>当前文件夹内容不为空。</translation>
    </message>
    <message>
        <source>Folder naming exception.</source>
        <translation>文件夹命名异常。</translation>
    </message>
    <message>
        <source>Unknown error, Code-%1</source>
        <translation>未知错误，错误码-%1</translation>
    </message>
    <message>
        <source>The service sent more than this list can hold; it shows what came first.</source>
        <translation>服务发送的内容超出了此列表能容纳的上限；列表只显示最先收到的部分。</translation>
    </message>
    <message>
        <source>Only part of the list could be loaded. %1 Open the list again to load the rest.</source>
        <translation>列表只加载了一部分。%1 请重新打开列表以加载其余部分。</translation>
    </message>
    <message>
        <source>The note service is not available right now.</source>
        <translation>笔记服务暂时不可用。</translation>
    </message>
</context>
<context>
    <name>KXPagePreview</name>
    <message>
        <source>Loading...</source>
        <translation>加载中...</translation>
    </message>
    <message>
        <source>Your sign-in was refused. The note loads again as soon as a new one arrives.</source>
        <translation>登录凭证被拒绝。获得新的凭证后将重新加载笔记。</translation>
    </message>
    <message>
        <source>The note could not be loaded (HTTP %1).</source>
        <translation>无法加载笔记（HTTP %1）。</translation>
    </message>
    <message>
        <source>The note service could not be reached.</source>
        <translation>无法连接笔记服务。</translation>
    </message>
    <message>
        <source>The note service sent an answer that could not be read.</source>
        <translation>笔记服务返回的内容无法读取。</translation>
    </message>
    <message>
        <source>The note could not be loaded (error %1).</source>
        <translation>无法加载笔记（错误 %1）。</translation>
    </message>
    <message>
        <source>The note is too large to preview.</source>
        <translation>笔记过大，无法预览。</translation>
    </message>
    <message>
        <source>The note page address is not valid.</source>
        <translation>笔记页面地址无效。</translation>
    </message>
    <message>
        <source>Read-only preview: the page editor is not available on this machine.</source>
        <translation>只读预览：此电脑上无法使用页面编辑器。</translation>
    </message>
    <message>
        <source>No Title</source>
        <translation>无标题</translation>
    </message>
</context>
<context>
    <name>KXQMessageBox</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>KXShareToMeViewWidget</name>
    <message>
        <source>This note is no longer shared with you, so it has left Shared To Me.</source>
        <translation>此笔记已不再共享给您，已从“与我共享”中移除。</translation>
    </message>
    <message>
        <source>This note is no longer shared with you, so your last changes could not be saved. They are still on the page: choose &quot;Save as my note&quot; there to keep them in My Notes.</source>
        <translation>此笔记已不再共享给您，您最近的修改未能保存。修改仍在页面上：请在页面上选择“另存为我的笔记”，将其保存到“我的笔记”中。</translation>
    </message>
    <message>
        <source>No Shared Data..</source>
        <translation>暂无共享数据..</translation>
    </message>
    <message>
        <source>No Search Data..</source>
        <translation>无搜索结果..</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Read-only documents cannot be saved</source>
        <translation>只读文档无法保存</translation>
    </message>
    <message>
        <source>Save successfully</source>
        <translation>保存成功</translation>
    </message>
    <message>
        <source>Please wait later...</source>
        <translation>请稍候...</translation>
    </message>
    <message>
        <source>History…</source>
        <translation>历史版本…</translation>
    </message>
</context>
<context>
    <name>KXSkinDialog</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>KXTrashViewWidget</name>
    <message>
        <source>Restore</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清空</translation>
    </message>
    <message>
        <source>No Content</source>
        <translation>暂无内容</translation>
    </message>
    <message>
        <source>Do you want to restore the selected file(s) ?</source>
        <translation>确定要还原所选文件吗？</translation>
    </message>
    <message>
        <source>Do you want to delete the selected file(s) ?</source>
        <translation>确定要彻底删除所选文件吗？</translation>
    </message>
    <message>
        <source>ClearRecycleBin confirm</source>
        <translation>回收站中的所有项目将被永久删除，且无法恢复。确定要清空回收站吗？</translation>
    </message>
    <message>
        <source>Document deleted successfully</source>
        <translation>文档已删除</translation>
    </message>
    <message>
        <source>Document restored successfully</source>
        <translation>文档已还原</translation>
    </message>
    <message>
        <source>Clear success</source>
        <translation>清空成功</translation>
    </message>
    <message>
        <source>Please wait later...</source>
        <translation>请稍候...</translation>
    </message>
</context>
</TS>
