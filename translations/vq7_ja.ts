<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Cli</name>
    <message>
        <source>%1 must be a number from %2 to %3</source>
        <translation>%1 には %2 から %3 までの数を指定してください</translation>
    </message>
    <message>
        <source>%1 %2: reads .hex (Intel HEX) and .mot (Motorola S-record) files</source>
        <translation>%1 %2: 読めるのは .hex（Intel HEX）と .mot（Motorola S レコード）のファイルです</translation>
    </message>
    <message>
        <source>cannot read %1: no such file</source>
        <translation>%1 を読めません: ファイルがありません</translation>
    </message>
    <message>
        <source>check, update, journal or image</source>
        <translation>check、update、journal または image</translation>
    </message>
    <message>
        <source>Device server IPv4 address (repeatable for update).</source>
        <translation>デバイスサーバーの IPv4 アドレス（update では複数指定可）。</translation>
    </message>
    <message>
        <source>Device server TCP port (default 9004 for 192.x.x.x, else 10777).</source>
        <translation>デバイスサーバーの TCP ポート（既定値: 192.x.x.x では 9004、それ以外は 10777）。</translation>
    </message>
    <message>
        <source>Firmware file (.hex or .mot) instead of the built-in image.</source>
        <translation>内蔵イメージの代わりに書き込むファームウェアファイル（.hex または .mot）。</translation>
    </message>
    <message>
        <source>Re-write mode: recover an R/W whose last update failed (one host).</source>
        <translation>再書込みモード: 前回のアップデートに失敗した R/W を回復します（1 台のみ）。</translation>
    </message>
    <message>
        <source>update: do not re-write an R/W that a cut-off update left in its boot program.</source>
        <translation>update: 中断されたアップデートでブートプログラムのまま残った R/W を再書込みしません。</translation>
    </message>
    <message>
        <source>image: write the image to this file, as its extension says: .mot, .hex or .bin.</source>
        <translation>image: イメージをこのファイルに書き出します（拡張子で形式を選択: .mot、.hex または .bin）。</translation>
    </message>
    <message>
        <source>image: the built-in image instead of a file.</source>
        <translation>image: ファイルの代わりに内蔵イメージを使います。</translation>
    </message>
    <message>
        <source>RX231 (default), RX630 or RX63T.</source>
        <translation>RX231（既定値）、RX630 または RX63T。</translation>
    </message>
    <message>
        <source>ROM size: %1 (default 256K).</source>
        <translation>ROM サイズ: %1（既定値 256K）。</translation>
    </message>
    <message>
        <source>RX630 and RX63T only: input frequency, 1 to 50 MHz (default 13.56).</source>
        <translation>RX630 と RX63T のみ: 入力周波数、1～50 MHz（既定値 13.56）。</translation>
    </message>
    <message>
        <source>RX630 and RX63T only: multiplication ratio 1, 1 to 255 (default 4).</source>
        <translation>RX630 と RX63T のみ: 逓倍比１、1～255（既定値 4）。</translation>
    </message>
    <message>
        <source>RX630 and RX63T only: multiplication ratio 2, 1 to 255 (default 2).</source>
        <translation>RX630 と RX63T のみ: 逓倍比２、1～255（既定値 2）。</translation>
    </message>
    <message>
        <source>Boot-mode bit rate, one of the device server&apos;s speeds: %1 (default 115200).</source>
        <translation>ブートモードのビットレート。デバイスサーバーの速度のいずれか: %1（既定値 115200）。</translation>
    </message>
    <message>
        <source>Wait after a reset of the R/W, 0 to 60000 ms (default 1000).</source>
        <translation>R/W のリセット後の待ち時間、0～60000 ms（既定値 1000）。</translation>
    </message>
    <message>
        <source>Device server&apos;s UDP configuration port (default 30718).</source>
        <translation>デバイスサーバーの UDP 設定ポート（既定値 30718）。</translation>
    </message>
    <message>
        <source>Connect time-out in ms (default 10000).</source>
        <translation>接続のタイムアウト、ms（既定値 10000）。</translation>
    </message>
    <message>
        <source>update: also the R/Ws listed in this file, one address or address:port a line.</source>
        <translation>update: このファイルに並べた R/W も対象にします（1 行に address または address:port）。</translation>
    </message>
    <message>
        <source>update: also the R/Ws of an earlier --report whose row is not OK or SKIP.</source>
        <translation>update: 以前の --report で OK でも SKIP でもない R/W も対象にします。</translation>
    </message>
    <message>
        <source>update: check and update up to N R/Ws at once (default 1: one after another).</source>
        <translation>update: 最大 N 台の R/W を同時に確認・アップデートします（既定値 1: 1 台ずつ）。</translation>
    </message>
    <message>
        <source>update: the first N R/Ws first; the others only when all N ended OK.</source>
        <translation>update: まず最初の N 台を行い、N 台すべてが OK のときだけ残りを行います。</translation>
    </message>
    <message>
        <source>update: start no further R/W once K R/Ws ended NG.</source>
        <translation>update: K 台の R/W が NG になったら、それ以上の R/W を始めません。</translation>
    </message>
    <message>
        <source>update: skip R/Ws already at this ROM version; every updated R/W must read it back.</source>
        <translation>update: すでにこの ROM バージョンの R/W はスキップし、アップデートした R/W はこのバージョンを読み返さなければなりません。</translation>
    </message>
    <message>
        <source>update: check every R/W (reachable, model, version) and write nothing.</source>
        <translation>update: 各 R/W を確認（接続、機種、バージョン）するだけで、何も書き込みません。</translation>
    </message>
    <message>
        <source>One log file per R/W in this directory: every line, with timestamps.</source>
        <translation>このディレクトリに R/W ごとのログファイルを作ります（全行、時刻付き）。</translation>
    </message>
    <message>
        <source>Write one CSV row per R/W to this file (UTF-8 with a byte-order mark).</source>
        <translation>R/W ごとに 1 行の CSV をこのファイルに書きます（BOM 付き UTF-8）。</translation>
    </message>
    <message>
        <source>journal: the records as a JSON array.</source>
        <translation>journal: 記録を JSON 配列で出力します。</translation>
    </message>
    <message>
        <source>Debug display: show every log line.</source>
        <translation>デバッグ表示: すべてのログ行を表示します。</translation>
    </message>
    <message>
        <source>With --debug: dump sent bytes.</source>
        <translation>--debug と共に: 送信バイトをダンプします。</translation>
    </message>
    <message>
        <source>With --debug: dump received bytes.</source>
        <translation>--debug と共に: 受信バイトをダンプします。</translation>
    </message>
    <message>
        <source>a command is needed: check, update, journal or image</source>
        <translation>コマンドが必要です: check、update、journal または image</translation>
    </message>
    <message>
        <source>image --builtin takes no file</source>
        <translation>image --builtin にはファイルを指定できません</translation>
    </message>
    <message>
        <source>image --builtin needs --out FILE (.mot, .hex or .bin)</source>
        <translation>image --builtin には --out FILE（.mot、.hex または .bin）が必要です</translation>
    </message>
    <message>
        <source>image takes one file, or --builtin</source>
        <translation>image にはファイルを 1 つ、または --builtin を指定してください</translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation>不明なコマンド: %1</translation>
    </message>
    <message>
        <source>unexpected argument: %1</source>
        <translation>余分な引数: %1</translation>
    </message>
    <message>
        <source>journal takes one --host</source>
        <translation>journal に指定できる --host は 1 つです</translation>
    </message>
    <message>
        <source>not an IPv4 address: %1</source>
        <translation>IPv4 アドレスではありません: %1</translation>
    </message>
    <message>
        <source>--host is needed</source>
        <translation>--host が必要です</translation>
    </message>
    <message>
        <source>check takes one --host</source>
        <translation>check に指定できる --host は 1 つです</translation>
    </message>
    <message>
        <source>the same address twice: %1</source>
        <translation>同じアドレスが 2 回あります: %1</translation>
    </message>
    <message>
        <source>--%1 is for %2</source>
        <translation>--%1 は %2 用のオプションです</translation>
    </message>
    <message>
        <source>--out %1: the image is written as .mot, .hex or .bin</source>
        <translation>--out %1: イメージは .mot、.hex または .bin で書き出します</translation>
    </message>
    <message>
        <source>--expect-version needs a version</source>
        <translation>--expect-version にはバージョンが必要です</translation>
    </message>
    <message>
        <source>--cpu must be RX231, RX630 or RX63T</source>
        <translation>--cpu には RX231、RX630 または RX63T を指定してください</translation>
    </message>
    <message>
        <source>unknown --rom-size: %1 (one of %2)</source>
        <translation>不明な --rom-size: %1（%2 のいずれか）</translation>
    </message>
    <message>
        <source>--freq must be a frequency from 1 to 50 MHz</source>
        <translation>--freq には 1～50 MHz の周波数を指定してください</translation>
    </message>
    <message>
        <source>--speed must be one of the device server&apos;s speeds: %1</source>
        <translation>--speed にはデバイスサーバーの速度のいずれかを指定してください: %1</translation>
    </message>
    <message>
        <source>vq7update-cli: warning: --%1 is used for RX630 and RX63T only; the RX231 takes its own
</source>
        <translation>vq7update-cli: 警告: --%1 を使うのは RX630 と RX63T だけです。RX231 は固定の値を使います
</translation>
    </message>
    <message>
        <source>looking for the R/W at %1 bit/s ...</source>
        <translation>%1 bit/s で R/W を探しています ...</translation>
    </message>
    <message>
        <source>cannot make the log directory %1</source>
        <translation>ログのディレクトリ %1 を作れません</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 に書き込めません: %2</translation>
    </message>
    <message>
        <source>(see --help)</source>
        <translation>（--help を参照）</translation>
    </message>
    <message>
        <source>VQ7 firmware update from the command line.

Commands:
  check --host A [--port P]          find the R/W and check its model
  update --host A [--host B ...]      check, then update every R/W (in turn, or N at once)
         [--hosts FILE] [--retry-failed REPORT.csv] [--parallel N]
         [--canary N] [--max-failures K] [--expect-version TEXT [--force]] [--dry-run]
         [--port P] [--image FILE] [--rewrite] [--no-resume] [--log-dir DIR]
         [--report FILE.csv]
  journal [--host A] [--port P] [--json]  the last update of each device server
  image FILE [--out FILE]             load a .hex/.mot file over the built-in image
  image --builtin --out FILE          the built-in image as a file (.mot, .hex or .bin)
  scan RANGE... [--check] ...         find the device servers (scan --help)

Ctrl+C: no further R/W is started and the running ones finish their update; a second Ctrl+C
stops at once (the running R/Ws are then left in their boot program).

Exit status: 0 every R/W OK (or skipped by --expect-version), 1 some R/W NG, 2 bad usage or
a file that cannot be read or written, 3 the run stopped before every R/W was tried
(Ctrl+C, --canary, --max-failures).</source>
        <translation>VQ7 ファームウェアのコマンドラインでのアップデート。

コマンド:
  check --host A [--port P]          R/W を探し、機種を確認します
  update --host A [--host B ...]      確認してから各 R/W をアップデートします（順に、または N 台同時に）
         [--hosts FILE] [--retry-failed REPORT.csv] [--parallel N]
         [--canary N] [--max-failures K] [--expect-version TEXT [--force]] [--dry-run]
         [--port P] [--image FILE] [--rewrite] [--no-resume] [--log-dir DIR]
         [--report FILE.csv]
  journal [--host A] [--port P] [--json]  デバイスサーバーごとの最後のアップデート
  image FILE [--out FILE]             .hex/.mot ファイルを内蔵イメージの上に読み込みます
  image --builtin --out FILE          内蔵イメージをファイルにします（.mot、.hex または .bin）
  scan RANGE... [--check] ...         デバイスサーバーを探します（scan --help）

Ctrl+C: 新しい R/W は始めず、実行中の R/W はアップデートを最後まで行います。2 回目の Ctrl+C で
すぐに止まります（実行中の R/W はブートプログラムのまま残ります）。

終了コード: 0 すべての R/W が OK（または --expect-version でスキップ）、1 NG の R/W がある、
2 使い方の誤りまたは読み書きできないファイル、3 すべての R/W を試す前に止まった
（Ctrl+C、--canary、--max-failures）。</translation>
    </message>
    <message>
        <source>update: with --expect-version, update R/Ws already at it; with --retry-failed, retry with another image than the report&apos;s.</source>
        <translation>update: --expect-version と共に使うと、すでにそのバージョンの R/W もアップデートします。--retry-failed と共に使うと、レポートとは別のイメージで再試行します。</translation>
    </message>
    <message>
        <source>--force goes with --expect-version or --retry-failed</source>
        <translation>--force は --expect-version または --retry-failed と共に使います</translation>
    </message>
    <message>
        <source>waiting %1  running %2  OK %3  NG %4  skipped %5</source>
        <translation>待機 %1  実行中 %2  OK %3  NG %4  スキップ %5</translation>
    </message>
    <message>
        <source>%1: interrupted at %2: the R/W may be left in its boot program; the same update run again re-writes it</source>
        <translation>%1: %2 で中断しました: R/W はブートプログラムのまま残っている可能性があります。同じアップデートをもう一度実行すると再書込みします</translation>
    </message>
    <message>
        <source>Ctrl+C cannot be caught here: it ends the run at once</source>
        <translation>ここでは Ctrl+C を受け取れません: Ctrl+C で実行はすぐに終わります</translation>
    </message>
    <message>
        <source>nothing to retry: every R/W of %1 ended OK or SKIP</source>
        <translation>再試行するものはありません: %1 の R/W はすべて OK か SKIP で終わっています</translation>
    </message>
    <message>
        <source>vq7update-cli: warning: %1
</source>
        <translation>vq7update-cli: 警告: %1
</translation>
    </message>
    <message>
        <source>no update recorded in %1
</source>
        <translation>%1 にアップデートの記録はありません
</translation>
    </message>
    <message>
        <source>no update recorded for %1 in %2
</source>
        <translation>%2 に %1 のアップデートの記録はありません
</translation>
    </message>
    <message>
        <source>the R/W&apos;s speed change failed</source>
        <translation>R/W の速度変更に失敗しました</translation>
    </message>
    <message>
        <source>no R/W was touched</source>
        <translation>どの R/W にも触れていません</translation>
    </message>
    <message>
        <source>UDP port %1 is held by another program, so no device server&apos;s serial speed can be changed (%2). Close the other program (another vq7update or vq7update-cli) and run again.</source>
        <translation>UDP ポート %1 を別のプログラムが使っているため、デバイスサーバーのシリアル速度を変更できません（%2）。そのプログラム（別の vq7update や vq7update-cli）を閉じてから、もう一度実行してください。</translation>
    </message>
    <message>
        <source>UDP port %1 is held by another program (%2), so no device server&apos;s serial speed can be changed (%3). Let it end, or close it, and run again.</source>
        <translation>UDP ポート %1 を別のプログラム（%2）が使っているため、デバイスサーバーのシリアル速度を変更できません（%3）。そのプログラムの終了を待つか閉じてから、もう一度実行してください。</translation>
    </message>
    <message>
        <source>%1:%2 left</source>
        <translation>残り %1:%2</translation>
    </message>
    <message>
        <source>Finds the X-Port device servers among the addresses: each is asked the read-only configuration
query on UDP port 30718 (paced, one retry); nothing is written to a device server. RANGE is an
address (192.168.1.20), a block (192.168.1.0/24) or a range (192.168.1.10-40 or
192.168.1.10-192.168.1.40). More than a /22 (1024 addresses) needs --force.

--check then searches the R/W behind each device server found, as the program&apos;s start-up
search does (19200, 38400, 9600 and 115200 bit/s); a device server without an R/W is set back
to the serial speed it had.

Exit status: 0 device servers found, 1 none found (or one could not be set back to its speed),
2 bad usage, a file that cannot be written or the UDP port held elsewhere, 3 Ctrl+C.</source>
        <translation>X-Port デバイスサーバーをアドレスの中から探します: 各アドレスに読み取り専用の設定問い合わせを
UDP ポート 30718 で送ります（間隔をあけ、再送 1 回）。デバイスサーバーには何も書き込みません。
RANGE はアドレス（192.168.1.20）、ブロック（192.168.1.0/24）または範囲（192.168.1.10-40 や
192.168.1.10-192.168.1.40）です。/22（1024 アドレス）より広い範囲には --force が必要です。

--check は続いて、見つかった各デバイスサーバーの先の R/W を、プログラム起動時の検索と同じように
探します（19200、38400、9600、115200 bit/s）。R/W のないデバイスサーバーは元のシリアル速度に戻します。

終了ステータス: 0 デバイスサーバーが見つかった、1 見つからなかった（または速度を戻せなかった）、
2 使い方の誤り、書き込めないファイル、または UDP ポートが他で使用中、3 Ctrl+C。</translation>
    </message>
    <message>
        <source>the command</source>
        <translation>コマンド</translation>
    </message>
    <message>
        <source>addresses to ask</source>
        <translation>問い合わせるアドレス</translation>
    </message>
    <message>
        <source>Also the addresses of this file: one range or address[:port] a line (repeatable).</source>
        <translation>このファイルのアドレスも問い合わせます: 1 行に範囲または アドレス[:ポート] を 1 つ（複数指定可）。</translation>
    </message>
    <message>
        <source>Scan more than a /22.</source>
        <translation>/22 より広い範囲も検索します。</translation>
    </message>
    <message>
        <source>Search the R/W behind each device server found.</source>
        <translation>見つかった各デバイスサーバーの先の R/W を探します。</translation>
    </message>
    <message>
        <source>--check: search up to N device servers at once (default 8).</source>
        <translation>--check: 同時に探すデバイスサーバーの数（既定値 8）。</translation>
    </message>
    <message>
        <source>--check: device servers&apos; TCP port (default 9004 for 192.x.x.x, else 10777).</source>
        <translation>--check: デバイスサーバーの TCP ポート（既定値: 192.x.x.x では 9004、それ以外は 10777）。</translation>
    </message>
    <message>
        <source>Write the rows to this CSV file.</source>
        <translation>結果の行をこの CSV ファイルに書き込みます。</translation>
    </message>
    <message>
        <source>The rows as a JSON array on standard output, no table.</source>
        <translation>結果の行を JSON の配列として標準出力に書きます（表は出しません）。</translation>
    </message>
    <message>
        <source>Write a hosts file for update --hosts: the device servers found (with --check: those with an R/W).</source>
        <translation>update --hosts 用のホストファイルを書き込みます: 見つかったデバイスサーバー（--check では R/W のあるもの）。</translation>
    </message>
    <message>
        <source>Device servers&apos; UDP configuration port (default 30718).</source>
        <translation>デバイスサーバーの UDP 設定ポート（既定値 30718）。</translation>
    </message>
    <message>
        <source>--check: connect time-out in ms (default 10000).</source>
        <translation>--check: 接続のタイムアウト（ミリ秒、既定値 10000）。</translation>
    </message>
    <message>
        <source>--check: every log line of each search.</source>
        <translation>--check: 各検索のログをすべて表示します。</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>未確認</translation>
    </message>
    <message>
        <source>no R/W</source>
        <translation>R/W なし</translation>
    </message>
    <message>
        <source>no R/W (set back to %1)</source>
        <translation>R/W なし（%1 に戻しました）</translation>
    </message>
    <message>
        <source>no R/W (NOT set back to %1)</source>
        <translation>R/W なし（%1 に戻せませんでした）</translation>
    </message>
    <message>
        <source>%1: give --force to scan them all</source>
        <translation>%1: すべてを検索するには --force を指定してください</translation>
    </message>
    <message>
        <source>scan needs a RANGE or --hosts FILE</source>
        <translation>scan には RANGE か --hosts FILE が必要です</translation>
    </message>
    <message>
        <source>interrupted: the running searches finish and set their device servers&apos; speeds back (Ctrl+C again stops at once)</source>
        <translation>中断: 実行中の検索は最後まで行い、デバイスサーバーの速度を元に戻します（もう一度 Ctrl+C ですぐに停止します）</translation>
    </message>
    <message>
        <source>scan: %1 of %2 addresses done, %3 device servers answered</source>
        <translation>検索: %2 アドレス中 %1 完了、応答したデバイスサーバー %3 台</translation>
    </message>
    <message>
        <source>check: %1 of %2 device servers searched</source>
        <translation>確認: %2 台中 %1 台のデバイスサーバーを検索しました</translation>
    </message>
    <message>
        <source>check: searching the R/W behind %1 device servers</source>
        <translation>確認: %1 台のデバイスサーバーの先の R/W を探しています</translation>
    </message>
    <message>
        <source>%1 device servers answered of %2 addresses asked (%3 datagrams, %4 s)
</source>
        <translation>%2 アドレスに問い合わせ、%1 台のデバイスサーバーが応答しました（データグラム %3 個、%4 秒）
</translation>
    </message>
</context>
<context>
    <name>FirmUpdate</name>
    <message>
        <source>Running the same update again re-writes the R/W.</source>
        <translation>同じアップデートをもう一度実行すると、R/Wを再書込みします。</translation>
    </message>
</context>
<context>
    <name>Rollout</name>
    <message>
        <source>cannot read %1: %2</source>
        <translation>%1 を読めません: %2</translation>
    </message>
    <message>
        <source>%1:%2: not an IPv4 address or address:port: %3</source>
        <translation>%1:%2: IPv4 アドレスまたは address:port ではありません: %3</translation>
    </message>
    <message>
        <source>--dry-run: this R/W is only checked; nothing is written</source>
        <translation>--dry-run: この R/W は確認だけを行い、何も書き込みません</translation>
    </message>
    <message>
        <source>ROM Version %1 is the one expected: left as it is (--force updates it)</source>
        <translation>ROM バージョン %1 は期待どおりです: そのままにします（--force でアップデートします）</translation>
    </message>
    <message>
        <source>--dry-run: the update would start here</source>
        <translation>--dry-run: ここでアップデートが始まります</translation>
    </message>
    <message>
        <source>NG: the R/W reads back ROM version %1, not %2 (--expect-version): its flash was written and verified, but with other firmware than the one meant</source>
        <translation>NG: R/W から読み返した ROM バージョンは %1 で、%2（--expect-version）ではありません: フラッシュは書き込まれ照合も済みましたが、意図したものとは別のファームウェアです</translation>
    </message>
    <message>
        <source>cannot write a log file in %1</source>
        <translation>%1 にログファイルを書き込めません</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>不明なエラー</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 に書き込めません: %2</translation>
    </message>
    <message>
        <source>%1 is no --report file: its first line names no host, port and result columns</source>
        <translation>%1 は --report のファイルではありません: 1 行目に host、port、result の列がありません</translation>
    </message>
    <message>
        <source>%1: no host and port in this row</source>
        <translation>%1: この行には host と port がありません</translation>
    </message>
    <message>
        <source>%1 was written for another image (image_sha256 %2), not this run&apos;s (%3)</source>
        <translation>%1 は別のイメージ（image_sha256 %2）のために書かれたもので、今回のイメージ（%3）のものではありません</translation>
    </message>
    <message>
        <source>the canary R/W %1 ended %2: the R/Ws after the canaries are not started</source>
        <translation>カナリアの R/W %1 が %2 で終わりました: カナリアの後の R/W は始めません</translation>
    </message>
    <message>
        <source>%1 R/Ws ended NG (--max-failures %2): no further R/W is started</source>
        <translation>%1 台の R/W が NG で終わりました（--max-failures %2）: これ以上の R/W は始めません</translation>
    </message>
    <message>
        <source>%1 (the table at the end has every row)</source>
        <translation>%1（最後の表にはすべての行があります）</translation>
    </message>
    <message>
        <source>interrupted: no further R/W is started, the running ones finish their update; press Ctrl+C again to stop at once: the running R/Ws are then left in their boot program</source>
        <translation>中断: 新しい R/W は始めず、実行中の R/W はアップデートを最後まで行います。すぐに止めるにはもう一度 Ctrl+C を押してください: 実行中の R/W はブートプログラムのまま残ります</translation>
    </message>
</context>
<context>
    <name>ScanTargets</name>
    <message>
        <source>not an address, a block (A/N) or a range (A-B): %1</source>
        <translation>アドレス、ブロック（A/N）、範囲（A-B）のどれでもありません: %1</translation>
    </message>
    <message>
        <source>no device server can have an address in %1</source>
        <translation>%1 にはデバイスサーバのアドレスはありえません</translation>
    </message>
    <message>
        <source>more than %1 addresses: %2</source>
        <translation>%1 アドレスを超えています: %2</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>%1 を読めません: %2</translation>
    </message>
    <message>
        <source>no address to scan</source>
        <translation>スキャンするアドレスがありません</translation>
    </message>
    <message>
        <source>%1 addresses are more than a /22 holds (%2)</source>
        <translation>%1 アドレスは /22 の範囲（%2）を超えています</translation>
    </message>
</context>
<context>
    <name>TConfigDlg</name>
    <message>
        <source>Only the device server&apos;s speeds: %1</source>
        <translation>通信スピードはデバイスサーバーの速度のみ: %1</translation>
    </message>
</context>
<context>
    <name>TFlashWrRXCont</name>
    <message>
        <source>no device server answered at %1</source>
        <translation>%1 のデバイスサーバーから応答がありませんでした</translation>
    </message>
</context>
</TS>
