<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>zun</name>
    <message>
        <source>新增配置</source>
        <translation>Add Configuration</translation>
    </message>
    <message>
        <source>编辑配置</source>
        <translation>Edit Configuration</translation>
    </message>
    <message>
        <source>类型名称</source>
        <translation>Type Name</translation>
    </message>
    <message>
        <source>本地文件</source>
        <translation>Local File</translation>
    </message>
    <message>
        <source>远程</source>
        <translation>Remote</translation>
    </message>
    <message>
        <source>网址</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>http://、https:// 或 file:// 开头的hosts列表网址</source>
        <translation>A hosts list’s URL: http://, https:// or file://</translation>
    </message>
    <message>
        <source>刷新间隔</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>请输入网址</source>
        <translation>Please enter a URL</translation>
    </message>
    <message>
        <source>只支持以 http://、https:// 或 file:// 开头的网址</source>
        <translation>Only http://, https:// and file:// URLs can be fetched</translation>
    </message>
    <message>
        <source>网址不完整</source>
        <translation>The URL is incomplete</translation>
    </message>
    <message>
        <source>仅手动刷新</source>
        <translation>Only when asked</translation>
    </message>
    <message>
        <source>每分钟</source>
        <translation>Every minute</translation>
    </message>
    <message>
        <source>每5分钟</source>
        <translation>Every 5 minutes</translation>
    </message>
    <message>
        <source>每15分钟</source>
        <translation>Every 15 minutes</translation>
    </message>
    <message>
        <source>每小时</source>
        <translation>Every hour</translation>
    </message>
    <message>
        <source>每天</source>
        <translation>Every day</translation>
    </message>
    <message>
        <source>每7天</source>
        <translation>Every 7 days</translation>
    </message>
    <message>
        <source>每%1秒</source>
        <translation>Every %1 seconds</translation>
    </message>
    <message>
        <source>尚未刷新</source>
        <translation>Not fetched yet</translation>
    </message>
    <message>
        <source>上次刷新：%1</source>
        <translation>Last refreshed %1</translation>
    </message>
    <message>
        <source>上次应答：%1</source>
        <translation>Server last answered %1</translation>
    </message>
    <message>
        <source>显示的是之前网址的内容，新网址应答后更新</source>
        <translation>This is the previous address's text until the new address answers</translation>
    </message>
    <message>
        <source>新内容已保存，尚未写入hosts文件：下次保存或“立即刷新”时写入</source>
        <translation>The new text is stored but not yet in the hosts file: it goes there at the next save or on “Refresh now”</translation>
    </message>
    <message>
        <source>新内容已保存，尚未写入hosts文件（需要系统密码）。下次保存或“立即刷新”时写入。</source>
        <translation>The new text is stored but not yet in the hosts file (it needs the system password). It goes there at the next save or on “Refresh now”.</translation>
    </message>
    <message>
        <source>刷新中…</source>
        <translation>Refreshing…</translation>
    </message>
    <message>
        <source>立即刷新</source>
        <translation>Refresh now</translation>
    </message>
    <message>
        <source>刷新成功</source>
        <translation>Refreshed</translation>
    </message>
    <message>
        <source>刷新成功，内容没有变化</source>
        <translation>Refreshed: the list has not changed</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>请输入Hosts标题</source>
        <translation>Please enter the Hosts title</translation>
    </message>
    <message>
        <source>标题最多 10 个字</source>
        <translation>A title has at most 10 characters</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>System Settings</translation>
    </message>
    <message>
        <source>系统配置</source>
        <translation>System Configuration</translation>
    </message>
    <message>
        <source>主题配置</source>
        <translation>Theme Configuration</translation>
    </message>
    <message>
        <source>系统语言</source>
        <translation>System Language</translation>
    </message>
    <message>
        <source>请选择语言</source>
        <translation>Please select the language</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Theme</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>Follow System</translation>
    </message>
    <message>
        <source>浅色</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>深色</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>主题颜色</source>
        <translation>Theme Color</translation>
    </message>
    <message>
        <source>高级功能</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>移除重复项</source>
        <translation>Remove Duplicates</translation>
    </message>
    <message>
        <source>开启后，在合并 host 配置时会自动移除系统配置中重复的条目</source>
        <translation>Enable this option to automatically remove duplicate entries in the system configuration when merging host configurations.</translation>
    </message>
    <message>
        <source>主机路径</source>
        <translation>Host Path</translation>
    </message>
    <message>
        <source>请输入主机路径</source>
        <translation>Please enter the host path</translation>
    </message>
    <message>
        <source>数据路径</source>
        <translation>Data Path</translation>
    </message>
    <message>
        <source>请输入数据路径</source>
        <translation>Please enter the data path</translation>
    </message>
    <message>
        <source>导出配置</source>
        <translation>Export Type</translation>
    </message>
    <message>
        <source>请选择导出配置</source>
        <translation>Please select the export configuration</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>JSON</source>
        <translation>JSON</translation>
    </message>
    <message>
        <source>YAML</source>
        <translation>YAML</translation>
    </message>
    <message>
        <source>关于软件</source>
        <translation>About Software</translation>
    </message>
    <message>
        <source>Host 文件管理工具</source>
        <translation>Host File Management Tool</translation>
    </message>
    <message>
        <source>软件简介</source>
        <translation>Software Introduction</translation>
    </message>
    <message>
        <source>zun 是一款用于管理 host 文件的软件，支持 Windows、Mac、Linux系统。基于 Qt 6 Widgets 与 QScintilla 构建，可跨平台运行。</source>
        <translation>zun is a software for managing host files, supports Windows, Mac, Linux systems. It is built with Qt 6 Widgets and QScintilla and runs cross-platform.</translation>
    </message>
    <message>
        <source>技术栈</source>
        <translation>Technology Stack</translation>
    </message>
    <message>
        <source>支持平台</source>
        <translation>Supported Platforms</translation>
    </message>
    <message>
        <source>软件版本</source>
        <translation>Software Version</translation>
    </message>
    <message>
        <source>只读</source>
        <translation>Read Only</translation>
    </message>
    <message>
        <source>可写</source>
        <translation>Writeable</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>权限设置</source>
        <translation>Permission Settings</translation>
    </message>
    <message>
        <source>注：由于系统的安全性，在修改系统Host文件时，需要输入系统密码进行安全确认</source>
        <translation>Note: Due to the security of the system, when modifying the system Host file, you need to enter the system password for security confirmation</translation>
    </message>
    <message>
        <source>系统密码</source>
        <translation>System Password</translation>
    </message>
    <message>
        <source>请输入系统密码</source>
        <translation>Please enter the system password</translation>
    </message>
    <message>
        <source>格式说明</source>
        <translation>Format Description</translation>
    </message>
    <message>
        <source>每行一个条目，格式为：IP地址 域名 [域名2 ...]。以 # 开头的行是注释，会被忽略</source>
        <translation>Each line should contain one entry in the format: IP address Domain [Domain2 ...]. Lines starting with # are comments and will be ignored</translation>
    </message>
    <message>
        <source>保存时需要管理员权限，系统可能会提示输入密码</source>
        <translation>The system may prompt you to enter a password when saving</translation>
    </message>
    <message>
        <source>导入为配置</source>
        <translation>Import as Entry</translation>
    </message>
    <message>
        <source>历史版本</source>
        <translation>History</translation>
    </message>
    <message>
        <source>系统原有配置</source>
        <translation>Original hosts</translation>
    </message>
    <message>
        <source>“%1”已在别处被修改：保留了你的文字，别处的文字另存为“%2”</source>
        <translation>“%1” was changed elsewhere: your text stays, the other text is kept as “%2”</translation>
    </message>
    <message>
        <source>无法读取数据文件 %1（%2），列表显示为空。该文件保持原样，未被改动。</source>
        <translation>The store %1 could not be read (%2), so the list shows empty. The file is kept as it is, unchanged.</translation>
    </message>
    <message>
        <source>无法读取数据文件 %1（%2），列表显示为空。该文件保持原样；下次保存前会先把它复制到 %3。</source>
        <translation>The store %1 could not be read (%2), so the list shows empty. The file is kept as it is; the next save first copies it to %3.</translation>
    </message>
    <message>
        <source>分组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>可选：同一分组中同时只开启一个配置</source>
        <translation>Optional: only one entry of a group is on at a time</translation>
    </message>
    <message>
        <source>现有分组</source>
        <translation>Existing groups</translation>
    </message>
    <message>
        <source>显示 ZUN</source>
        <translation>Show ZUN</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>托盘</source>
        <translation>Tray</translation>
    </message>
    <message>
        <source>保持在托盘中运行</source>
        <translation>Keep running in the tray</translation>
    </message>
    <message>
        <source>开启后，关闭窗口时 ZUN 留在系统托盘中，可从托盘菜单再次打开或退出。桌面不显示托盘时（例如未装扩展的 GNOME），关闭窗口仍会退出程序。</source>
        <translation>When on, closing the window leaves ZUN in the system tray, whose menu opens it again or quits. Where the desktop shows no tray (GNOME without an extension, for one), closing the window still quits.</translation>
    </message>
    <message>
        <source>1 处匹配</source>
        <translation>1 match</translation>
    </message>
    <message>
        <source>%1 处匹配</source>
        <translation>%1 matches</translation>
    </message>
    <message>
        <source>筛选配置（名称或内容）</source>
        <translation>Filter entries (name or content)</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>上一个配置</source>
        <translation>Previous entry</translation>
    </message>
    <message>
        <source>下一个配置</source>
        <translation>Next entry</translation>
    </message>
    <message>
        <source>开关第 %1 个配置</source>
        <translation>Switch entry %1 on or off</translation>
    </message>
    <message>
        <source>无匹配</source>
        <translation>No match</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>第%1行：“%2”不是IPv4或IPv6地址，此行不起作用</source>
        <translation>Line %1: “%2” is not an IPv4 or IPv6 address; this line does nothing</translation>
    </message>
    <message>
        <source>第%1行：地址%2后面没有主机名，此行不起作用</source>
        <translation>Line %1: the address %2 has no host name after it; this line does nothing</translation>
    </message>
    <message>
        <source>第%1行：hosts文件不支持通配符“*”，%2不起作用</source>
        <translation>Line %1: the hosts file does not expand the wildcard “*”; %2 does nothing</translation>
    </message>
    <message>
        <source>第%1行：“%2”带有网络接口名，系统查询时忽略此行</source>
        <translation>Line %1: “%2” names a network interface; lookups ignore this line</translation>
    </message>
    <message>
        <source>第%1行：名称“%2”中含有不间断空格或其他非ASCII空白，系统把它当作名称的一部分，这个名称查不到</source>
        <translation>Line %1: the name “%2” holds a no-break space or another space beyond ASCII; the system reads it as part of the name, which no lookup finds</translation>
    </message>
    <message>
        <source>第%1行：“%2”之前有一个NUL字符，系统读到它就不再读此行</source>
        <translation>Line %1: a NUL character comes before “%2”; the system stops reading the line there</translation>
    </message>
    <message>
        <source>第%1行：“%2”之前有一个单独的回车符，系统把它当作空格，其后的内容也算作此行的名称</source>
        <translation>Line %1: a lone carriage return comes before “%2”; the system reads it as a space, so what follows counts as more names of this line</translation>
    </message>
    <message>
        <source>第%1行：“%2”不是ASCII名称，浏览器和多数程序查询的是%3，不会匹配此行</source>
        <translation>Line %1: “%2” is not an ASCII name; browsers and most programs look up %3 and never match this line</translation>
    </message>
    <message>
        <source>第%1行：%2是网址或路径，不是主机名，不起作用</source>
        <translation>Line %1: %2 is a URL or a path, not a host name; it does nothing</translation>
    </message>
    <message>
        <source>第%1行：%2已由前面的条目“%3”指向%4，此行对它不起作用：系统使用hosts文件中第一个匹配的行，条目按列表顺序写入</source>
        <translation>Line %1: the earlier entry “%3” already sends %2 to %4, so this line does nothing for it: lookups take the first matching line of the hosts file, and entries are written in list order</translation>
    </message>
    <message>
        <source>1 处提示</source>
        <translation>1 hint</translation>
    </message>
    <message>
        <source>%1 处提示</source>
        <translation>%1 hints</translation>
    </message>
    <message>
        <source>hosts文件中已没有 %1，sudo和许多本地服务都要用到。打开条目“%2”，或在“历史版本”中打开 hosts.original 并导入为配置，即可恢复</source>
        <translation>The hosts file no longer maps %1, which sudo and many local services need. To restore, switch on the entry “%2”, or open History, pick hosts.original and import it as an entry</translation>
    </message>
    <message>
        <source>写入后命令</source>
        <translation>After-write command</translation>
    </message>
    <message>
        <source>留空则不运行</source>
        <translation>Leave empty to run nothing</translation>
    </message>
    <message>
        <source>每次成功写入hosts文件后，以当前用户运行（不使用sudo），最长30秒，例如 resolvectl flush-caches</source>
        <translation>Runs after each successful write of the hosts file, as you (never with sudo), for at most 30 seconds; for example resolvectl flush-caches</translation>
    </message>
    <message>
        <source>开关：%1</source>
        <translation>Switch: %1</translation>
    </message>
    <message>
        <source>配置列表</source>
        <translation>Entries</translation>
    </message>
    <message>
        <source>分组：%1</source>
        <translation>Group: %1</translation>
    </message>
    <message>
        <source>已开启</source>
        <translation>On</translation>
    </message>
    <message>
        <source>已关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>设置分类</source>
        <translation>Settings sections</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>显示密码</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
