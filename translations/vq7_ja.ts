<?xml version='1.0' encoding='utf-8'?>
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
        <source>Boot-mode bit rate, one of the device server's speeds: %1 (default 115200).</source>
        <translation>ブートモードのビットレート。デバイスサーバーの速度のいずれか: %1（既定値 115200）。</translation>
    </message>
    <message>
        <source>Wait after a reset of the R/W, 0 to 60000 ms (default 1000).</source>
        <translation>R/W のリセット後の待ち時間、0～60000 ms（既定値 1000）。</translation>
    </message>
    <message>
        <source>Device server's UDP configuration port (default 30718).</source>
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
        <source>--speed must be one of the device server's speeds: %1</source>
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
        <source>update: with --expect-version, update R/Ws already at it; with --retry-failed, retry with another image than the report's.</source>
        <translation>update: --expect-version と共に使うと、すでにそのバージョンの R/W もアップデートします。--retry-failed と共に使うと、レポートとは別のイメージで再試行します。</translation>
    </message>
    <message>
        <source>--force goes with --expect-version or --retry-failed</source>
        <translation>--force は --expect-version または --retry-failed と共に使います</translation>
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
    <name>TConfigDlg</name>
    <message>
        <source>Only the device server's speeds: %1</source>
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
