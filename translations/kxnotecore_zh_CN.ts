<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>KXMyNoteProxyModel</name>
    <message>
        <source>No Title</source>
        <translation>无标题</translation>
    </message>
</context>
<context>
    <name>KXMyNoteListViewDelegate</name>
    <message>
        <source>My Notes</source>
        <translation>我的笔记</translation>
    </message>
</context>
<context>
    <name>KXMyNoteViewWidget</name>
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
</context>
<context>
    <name>KXMyShareViewWidget</name>
    <message>
        <source>No Content</source>
        <translation>暂无内容</translation>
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
</context>
<context>
    <name>KXNoteViewWidget</name>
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
    <name>KXShareToMeViewWidget</name>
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
        <translation>确定要清空回收站吗？</translation>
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
