// The script the Palimor host example runs: a class, an array, a hash map
// and a loop, called by the host through "summary".
class Sieve {
  var limit = 0;
  Sieve(n) { this.limit = n; }
  // The primes below the limit, in order.
  function primes() {
    var found = [];
    for (var n = 2; n < limit; n++) {
      var prime = true;
      for (var i = 0; i < found.length(); i++) {
        var divisor = found[i];
        if (divisor * divisor > n) break;
        if (n % divisor == 0) {
          prime = false;
          break;
        }
      }
      // n + 0: a value of its own, since the loop goes on changing n itself.
      if (prime) found.push(n + 0);
    }
    return found;
  }
}

function summary(limit, name) {
  var primes = new Sieve(limit).primes();
  var lastDigits = new HashMap();
  for (var i = 0; i < primes.length(); i++) {
    var digit = "" + primes[i] % 10;
    lastDigits[digit] = lastDigits[digit] == null ? 1 : lastDigits[digit] + 1;
  }
  return name + ": " + primes.length() + " primes below " + limit + ", the last " + primes[primes.length() - 1] +
         ", " + lastDigits["3"] + " ending in 3";
}

function fail(text) {
  throw "asked to fail: " + text;
}
