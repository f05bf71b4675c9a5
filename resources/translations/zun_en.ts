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
        <translation>A hosts list's URL: http://, https:// or file://</translation>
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
        <source>第%1行：%2也由前面的条目“%3”指向%4：/etc/host.conf中设置了multi on，查询会同时返回这两个地址，程序多半使用第一个</source>
        <translation>Line %1: the earlier entry “%3” also sends %2 to %4: /etc/host.conf sets multi on, so lookups return both addresses, and most programs use the first</translation>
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
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>没有</source>
        <translation>none</translation>
    </message>
    <message>
        <source>检查此名称</source>
        <translation>Check this name</translation>
    </message>
    <message>
        <source>注释，不起作用</source>
        <translation>A comment: takes no effect</translation>
    </message>
    <message>
        <source>不起作用：第 %1 行（%2）已把这些名称指向别的地址，查询使用先出现的行</source>
        <translation>Takes no effect: line %1 (%2) already sends these names to another address, and lookups take the line that comes first</translation>
    </message>
    <message>
        <source>不起作用：与第 %1 行（%2）重复</source>
        <translation>Takes no effect: repeats line %1 (%2)</translation>
    </message>
    <message>
        <source>查询时忽略此行：地址带有网络接口名（%）</source>
        <translation>Ignored by lookups: the address has a network interface name (%)</translation>
    </message>
    <message>
        <source>查询时忽略此行：名称不是ASCII形式，程序查询的是它的ASCII形式</source>
        <translation>Ignored by lookups: the name is not in ASCII form, and programs look up its ASCII form</translation>
    </message>
    <message>
        <source>不起作用：地址后面没有名称</source>
        <translation>Takes no effect: no name after the address</translation>
    </message>
    <message>
        <source>查询时忽略此行：第一项不是IP地址</source>
        <translation>Ignored by lookups: the first field is not an IP address</translation>
    </message>
    <message>
        <source>正在生成预览…</source>
        <translation>Preparing the preview…</translation>
    </message>
    <message>
        <source>只看不同的行</source>
        <translation>Only differing lines</translation>
    </message>
    <message>
        <source>检查光标所在的名称为何生效或不生效</source>
        <translation>Check why the name at the cursor works or does not</translation>
    </message>
    <message>
        <source>无法读取hosts文件：%1</source>
        <translation>Cannot read the hosts file: %1</translation>
    </message>
    <message>
        <source>与现在的hosts文件相同</source>
        <translation>Same as the hosts file now</translation>
    </message>
    <message>
        <source>与现在的hosts文件相比：+%1 −%2 行</source>
        <translation>Against the hosts file now: +%1 −%2 lines</translation>
    </message>
    <message>
        <source>%1 行不起作用</source>
        <translation>%1 lines take no effect</translation>
    </message>
    <message>
        <source>正在检查…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>查询时使用的名称：%1</source>
        <translation>Name as lookups ask for it: %1</translation>
    </message>
    <message>
        <source>hosts中映射它的行：</source>
        <translation>Lines that map it:</translation>
    </message>
    <message>
        <source>“%1”第%2行：%3</source>
        <translation>“%1” line %2: %3</translation>
    </message>
    <message>
        <source>（查询时忽略）</source>
        <translation>(ignored by lookups)</translation>
    </message>
    <message>
        <source>（已关闭）</source>
        <translation>(switched off)</translation>
    </message>
    <message>
        <source>经hosts文件查询得到：%1</source>
        <translation>A lookup through the hosts file gives: %1</translation>
    </message>
    <message>
        <source>系统解析器现在的回答：%1</source>
        <translation>The system resolver answers now: %1</translation>
    </message>
    <message>
        <source>系统读hosts文件（%1）</source>
        <translation>The system reads the hosts file (%1)</translation>
    </message>
    <message>
        <source>系统不读hosts文件（%1）</source>
        <translation>The system does not read the hosts file (%1)</translation>
    </message>
    <message>
        <source>在运行的缓存：%1</source>
        <translation>Caches running: %1</translation>
    </message>
    <message>
        <source>依次试试：</source>
        <translation>Try, in this order:</translation>
    </message>
    <message>
        <source>复制清除缓存的命令</source>
        <translation>Copy the cache-clearing command</translation>
    </message>
    <message>
        <source>设为写入后命令</source>
        <translation>Run it after each write</translation>
    </message>
    <message>
        <source>每次写入hosts文件后运行清除缓存的命令</source>
        <translation>Runs the cache-clearing command after each write of the hosts file</translation>
    </message>
    <message>
        <source>条目“%1”第%2行（%3）</source>
        <translation>entry “%1” line %2 (%3)</translation>
    </message>
    <message>
        <source>条目“%1”第%2行的地址%3带有网络接口名，查询时忽略此行：去掉“%”及其后的部分</source>
        <translation>The address %3 in line %2 of entry “%1” has a network interface name, so lookups ignore the line: remove the “%” and what follows it</translation>
    </message>
    <message>
        <source>条目“%1”第%2行写的不是ASCII形式：程序查询的是%3，请改写为%4</source>
        <translation>Line %2 of entry “%1” is not written in ASCII form: programs look up %3, so write %4 instead</translation>
    </message>
    <message>
        <source>hosts文件还不是ZUN现在组成的内容：保存或切换一次条目，写入hosts文件后再试</source>
        <translation>The hosts file does not hold what ZUN composes now yet: save or switch an entry once so the hosts file is written, then try again</translation>
    </message>
    <message>
        <source>/etc/nsswitch.conf的hosts行（%1）没有files：系统不读hosts文件，在hosts行中加上files</source>
        <translation>The hosts line of /etc/nsswitch.conf (%1) has no files: the system does not read the hosts file; add files to the hosts line</translation>
    </message>
    <message>
        <source>映射此名称的条目%1已关闭：打开它</source>
        <translation>The entry %1 that maps this name is switched off: switch it on</translation>
    </message>
    <message>
        <source>没有条目映射%1：在条目中加一行“地址 %2”</source>
        <translation>No entry maps %1: add a line “address %2” to an entry</translation>
    </message>
    <message>
        <source>前面的条目“%1”把%2指向%3，它生效；%4不起作用：系统使用hosts文件中第一个匹配的行</source>
        <translation>The earlier entry “%1” sends %2 to %3 and takes effect; %4 take no effect: the system uses the first matching line of the hosts file</translation>
    </message>
    <message>
        <source>/etc/host.conf中设置了multi on：查询返回全部%1个地址，程序多半使用第一个（%2）；只保留想要的那一行</source>
        <translation>/etc/host.conf sets multi on: lookups return all %1 addresses and programs mostly use the first (%2); keep only the line you want</translation>
    </message>
    <message>
        <source>/etc/nsswitch.conf的hosts行中files排在%1之后：它们先回答时系统不读hosts文件，把files移到最前</source>
        <translation>In the hosts line of /etc/nsswitch.conf, files comes after %1: when they answer first the system does not read the hosts file; move files to the front</translation>
    </message>
    <message>
        <source>%1可能还缓存着旧的结果：运行 %2 清除</source>
        <translation>%1 may still hold an older answer: run %2 to clear it</translation>
    </message>
    <message>
        <source>浏览器有自己的DNS缓存，还可能使用自己的DNS over HTTPS（安全DNS）而不读hosts文件：清除浏览器的主机缓存，或关闭它的安全DNS</source>
        <translation>Browsers keep their own DNS cache and may use their own DNS over HTTPS (secure DNS) instead of the hosts file: clear the browser's host cache, or turn its secure DNS off</translation>
    </message>
    <message>
        <source>删除成功</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>导出成功</source>
        <translation>Exported</translation>
    </message>
    <message>
        <source>导出失败: </source>
        <translation>Export failed: </translation>
    </message>
    <message>
        <source>重置设置</source>
        <translation>Reset settings</translation>
    </message>
    <message>
        <source>确定要把所有设置恢复为默认值吗？</source>
        <translation>Put every setting back to its default?</translation>
    </message>
    <message>
        <source>hosts文件未更新</source>
        <translation>Hosts file not updated</translation>
    </message>
    <message>
        <source>输入密码的对话框被取消，hosts文件还不是条目所写的内容。点击重新写入。</source>
        <translation>The password dialog was cancelled, so the hosts file does not hold what the entries say yet. Click to write it again.</translation>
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
        <source>不是条目对象</source>
        <translation>Not an entry object</translation>
    </message>
    <message>
        <source>内容不是文本</source>
        <translation>Content is not text</translation>
    </message>
    <message>
        <source>名称不是文本</source>
        <translation>Name is not text</translation>
    </message>
    <message>
        <source>缺少内容</source>
        <translation>No content</translation>
    </message>
    <message>
        <source>缺少名称</source>
        <translation>No name</translation>
    </message>
    <message>
        <source>ZUN 导出或 hosts 文件</source>
        <translation>ZUN export or hosts file</translation>
    </message>
    <message>
        <source>“%1”替换“%2”</source>
        <translation>“%1” replaces “%2”</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>导入失败：</source>
        <translation>Import failed: </translation>
    </message>
    <message>
        <source>导入完成：新增 %1 个，替换 %2 个，跳过 %3 个</source>
        <translation>Import done: %1 added, %2 replaced, %3 skipped</translation>
    </message>
    <message>
        <source>导入方式：</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>导入的回答无法识别</source>
        <translation>The import's answer cannot be read</translation>
    </message>
    <message>
        <source>导入配置</source>
        <translation>Import Entries</translation>
    </message>
    <message>
        <source>将新增 %1 个，替换 %2 个，跳过 %3 个</source>
        <translation>%1 to add, %2 to replace, %3 to skip</translation>
    </message>
    <message>
        <source>所有文件</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>文件：%1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>文件：%1（第 %2 个，共 %3 个）</source>
        <translation>File: %1 (%2 of %3)</translation>
    </message>
    <message>
        <source>新增</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>新增“%1”</source>
        <translation>Add “%1”</translation>
    </message>
    <message>
        <source>无法导入：</source>
        <translation>Cannot import: </translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>替换“%1”</source>
        <translation>replaces “%1”</translation>
    </message>
    <message>
        <source>替换同一 id 或同名的条目，保留其位置和开关，其余的新增；不删除任何条目。</source>
        <translation>Replaces the entry with the same id or name, keeping its place and switch, and adds the rest; nothing is deleted.</translation>
    </message>
    <message>
        <source>正在读取文件…</source>
        <translation>Reading the file…</translation>
    </message>
    <message>
        <source>每个条目都作为新条目加入，重名的加上序号；不删除任何条目。</source>
        <translation>Adds every entry as new, numbering a name that is taken; nothing is deleted.</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>跳过“%1”：%2</source>
        <translation>Skip “%1”: %2</translation>
    </message>
    <message>
        <source>跳过此文件</source>
        <translation>Skip This File</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Append</translation>
    </message>
    <message>
        <source>（无名称）</source>
        <translation>(no name)</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>未授权修改 hosts 文件</source>
        <translation>Not authorised to change the hosts file</translation>
    </message>
    <message>
        <source>写入范围</source>
        <translation>What ZUN writes</translation>
    </message>
    <message>
        <source>整个文件</source>
        <translation>The whole file</translation>
    </message>
    <message>
        <source>仅 ZUN 区块</source>
        <translation>Only ZUN&apos;s block</translation>
    </message>
    <message>
        <source>仅 ZUN 区块：只改写 ZUN 区块标记之间的行，区块以外的行保持其他程序和你留下的样子</source>
        <translation>Only ZUN&apos;s block: ZUN rewrites only the lines between its block markers; the lines outside stay as other programs and you left them</translation>
    </message>
    <message>
        <source>提权方式</source>
        <translation>Elevation</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>系统授权 (polkit)</source>
        <translation>System authorisation (polkit)</translation>
    </message>
    <message>
        <source>sudo 密码</source>
        <translation>sudo password</translation>
    </message>
    <message>
        <source>保持开启</source>
        <translation>Keep on</translation>
    </message>
    <message>
        <source>关闭条目</source>
        <translation>Switch off</translation>
    </message>
    <message>
        <source>hosts 文件中 ZUN 区块以外的行会原样保留，它们与“%1”的内容相同。关闭“%1”，以免这些行在文件中出现两次？</source>
        <translation>The lines of the hosts file outside ZUN&apos;s block now stay as they are, and they are the text of “%1”. Switch “%1” off, so that these lines are not in the file twice?</translation>
    </message>
    <message>
        <source>”、“</source>
        <translation>”, “</translation>
    </message>
    <message>
        <source>检查此名称：%1</source>
        <translation>Check this name: %1</translation>
    </message>
</context>
</TS>
