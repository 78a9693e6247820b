// Palimor::PLVirtualMachine: the descriptions of the built-in classes that
// the registration attaches to every class the machine has (documentation
// tools read them through the class's description record).
#include <iterator>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

namespace {

struct ClassDescription {
  const char16_t* name;
  const char16_t* text;
};

// In the order the registration walks them.
constexpr ClassDescription kClassDescriptions[] = {
    {u"Object", u"　すべてのクラスの基底となるクラスです。\n　比較、文字列化、クラスの取得と、オブジェクトのモニタによる待機と通知を備えます。"},
    {u"Integer", u"　64ビットまでの符号付き整数値を表すクラスです。"},
    {u"Number", u"　整数と浮動小数点数のどちらも保持できる数値のクラスです。"},
    {u"String", u"　UTF-16 の文字列を表すクラスです。\n　検索、置換、分割、書式化などのメソッドを備えます。"},
    {u"Array", u"　任意のオブジェクトを順に並べて保持する配列のクラスです。"},
    {u"HashMap", u"　名前をキーとして値を保持する連想配列のクラスです。"},
    {u"ArrayBuffer", u"　連続したバイト列を保持するバッファのクラスです。\n　型付きポインタや構造体はこのバッファの内容を参照します。"},
    {u"Uint8Pointer", u"　配列バッファの内容を符号なし8ビット整数の並びとして参照するポインタです。"},
    {u"Structure", u"　すべての構造体の基底となるクラスです。"},
    {u"Exception", u"　スクリプトの例外を表すクラスです。\n　throw 文で投げられ、catch 節で受け取られます。"},
    {u"Runnable", u"　スレッドで実行する処理を表すインターフェースです。"},
    {u"Thread", u"　スクリプトを並行して実行するスレッドのクラスです。"},
    {u"System", u"　時刻、環境変数、プログラムの起動などのシステムの機能をまとめたクラスです。"},
    {u"Console", u"　標準入力と標準出力への読み書きを行うクラスです。"},
    {u"Date", u"　日付と時刻を表すクラスです。"},
    {u"Math", u"　数学関数と定数をまとめたクラスです。"},
    {u"File", u"　ファイルを開いて読み書きするクラスです。"},
    {u"InputStream", u"　データを順に読み込む入力ストリームのクラスです。"},
    {u"OutputStream", u"　データを順に書き出す出力ストリームのクラスです。"},
    {u"RandomAccessFile", u"　任意の位置を読み書きできるファイルのクラスです。"},
    {u"SmartBufferFile", u"　メモリ上に内容を保持するファイルのクラスです。"},
    {u"HttpInputStream", u"　HTTP で取得するデータを読み込む入力ストリームです。"},
    {u"JuxFileArchiver", u"　アーカイブファイルの作成と展開を行うクラスです。"},
    {u"StringParser", u"　文字列を字句に分けながら読み進めるクラスです。"},
    {u"UsageMatcher",
     u"<summary>　コマンドラインのような引数の並びを、書式の記述と照らし合わせて解析するクラスです。<br/>"
     u"　書式に一致した引数は名前で取り出せます。"
     u"<div class=\"code_quote\">var m = new UsageMatcher(\"copy &lt;from&gt; &lt;to&gt;\");</div></summary>"},
    {u"CRC32Context", u"　CRC-32 のチェックサムを計算するクラスです。"},
    {u"MD5DigestContext", u"　MD5 のダイジェストを計算するクラスです。"},
    {u"Randomizer", u"　擬似乱数を生成するクラスです。"},
    {u"Window", u"　画面上のウィンドウを表すクラスです。"},
    {u"Dialog", u"　ダイアログボックスを表示するクラスです。"},
    {u"NativeObject", u"　エンジンのオブジェクトをスクリプトから扱うためのクラスです。\n　ネイティブクラスはすべてこのクラスから派生します。"},
    {u"Point", u"　二次元の整数座標を表す構造体です。"},
    {u"Size", u"　幅と高さを表す構造体です。"},
    {u"Rect", u"　矩形の範囲を表す構造体です。"},
    {u"RGBColor", u"　赤、緑、青の成分で色を表す構造体です。"},
    {u"Color3D", u"　三次元描画で用いる浮動小数点数の色を表す構造体です。"},
    {u"Vector2D",
     u"<summary>　二次元のベクトルを表す構造体です。<br/>"
     u"　加減算や内積、長さの計算を備えます。"
     u"<div class=\"code_quote\">var v = new Vector2D(); v.x = 3; v.y = 4;</div></summary>"},
    {u"Vector3D",
     u"<summary>　三次元のベクトルを表す構造体です。<br/>"
     u"　内積、外積、正規化などの演算を備えます。"
     u"<div class=\"code_quote\">var v = new Vector3D(); v.z = 1;</div></summary>"},
    {u"Vector3D4",
     u"<summary>　同次座標の四成分を持つ三次元ベクトルの構造体です。<br/>"
     u"　行列による変換に用います。"
     u"<div class=\"code_quote\">var v = new Vector3D4(); v.w = 1;</div></summary>"},
    {u"Quaternion",
     u"<summary>　回転を表す四元数の構造体です。<br/>"
     u"　回転の合成や補間に用います。"
     u"<div class=\"code_quote\">var q = new Quaternion(); q.w = 1;</div></summary>"},
    {u"Affine", u"　二次元のアフィン変換を表す構造体です。"},
    {u"Matrix3D", u"　三次元の変換を表す 3×3 の行列の構造体です。"},
    {u"Matrix4D", u"　三次元の変換を表す 4×4 の行列の構造体です。"},
    {u"FontStyle", u"　文字の書体、大きさ、装飾を表す構造体です。"},
    {u"LetteringContext", u"　文字列を画像に描画するための設定を保持するクラスです。"},
    {u"LetteringDecoration", u"　描画する文字の縁取りや影などの装飾を表すクラスです。"},
    {u"Image", u"　画素の並びとして画像を保持するクラスです。"},
    {u"ImageComposition", u"　複数の画像を重ね合わせて合成するクラスです。"},
    {u"PaintContext", u"　画像に図形や文字を描くための描画環境のクラスです。"},
    {u"SoundPlayer", u"　効果音などの短い音を再生するクラスです。"},
    {u"AudioPlayer", u"　音楽などの音声を再生するクラスです。"},
    {u"MediaOptionalInfo", u"　メディアファイルに付随する情報を保持するクラスです。"},
    {u"AudioInputStream", u"　音声データを読み込むストリームのクラスです。"},
    {u"AudioOutputStream", u"　音声データを書き出すストリームのクラスです。"},
    {u"VideoInputStream", u"　動画データを読み込むストリームのクラスです。"},
    {u"VideoOutputStream", u"　動画データを書き出すストリームのクラスです。"},
    {u"SkinManager", u"　画面部品の外観を定めるスキンを管理するクラスです。"},
    {u"BasicFormParser", u"　フォームの記述を読み込んで画面部品を組み立てるクラスです。"},
    {u"Sprite", u"　画面に表示される部品の基本となるスプライトのクラスです。"},
    {u"SpriteAction", u"　スプライトの動きを時間に沿って制御するクラスです。"},
    {u"SpriteKeyListener", u"　スプライトへのキー入力を受け取るクラスです。"},
    {u"SpriteMouseListener", u"　スプライトへのマウス入力を受け取るクラスです。"},
    {u"SpriteTimer", u"　一定の間隔で処理を呼び出すタイマーのクラスです。"},
    {u"WindowSprite", u"　枠と背景を持つウィンドウのスプライトです。"},
    {u"VirtualInput", u"　キーボードやゲームパッドの入力をまとめて扱うクラスです。"},
    {u"RectangleSprite", u"　単色の矩形を表示するスプライトです。"},
    {u"TextSprite", u"　文字列を表示するスプライトです。"},
    {u"ButtonSprite", u"　クリックできるボタンのスプライトです。"},
    {u"MessageSprite", u"　文章を一文字ずつ表示するメッセージのスプライトです。"},
    {u"MovieSprite", u"　動画を再生して表示するスプライトです。"},
    {u"RenderableSprite", u"　三次元の描画結果を表示するスプライトです。"},
    {u"TextureLibrary", u"　テクスチャを名前で管理するクラスです。"},
    {u"SurfaceAttribute", u"　面の描画属性を表す構造体です。"},
    {u"Material", u"　面の色や質感を表すマテリアルのクラスです。"},
    {u"MaterialLibrary", u"　マテリアルを名前で管理するクラスです。"},
    {u"RenderBuffer", u"　三次元描画の結果を受け取るバッファのクラスです。"},
    {u"VertexVariantBuffer", u"　変形に応じて頂点を変える頂点バッファのクラスです。"},
    {u"VertexBuffer", u"　頂点と面の並びを保持するクラスです。"},
    {u"ModelBuffer", u"　ボーンや姿勢を含む三次元モデルを保持するクラスです。"},
    {u"CustomShader", u"　独自のシェーダを定義するクラスです。"},
    {u"RenderDevice", u"　三次元描画を行う描画デバイスのクラスです。"},
    {u"RenderContext", u"　三次元描画の状態と描画命令を扱うクラスです。"},
};

static_assert(std::size(kClassDescriptions) == 82);

}  // namespace

void PLVirtualMachine::AttachClassDescriptions() {
  for (const ClassDescription& entry : kClassDescriptions) {
    if (PLClass* type = FindClass(entry.name)) {
      type->SetDescription(type->AddDescription(new PLDescription(SSystem::SString(entry.text))));
    }
  }
}

}  // namespace Palimor
